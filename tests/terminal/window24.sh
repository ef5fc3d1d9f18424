# A window of 80x24, the usual size of a terminal, shows the whole screen:
# row 24 of the screen is left out (nothing of the page uses it), and the
# last row of the window shows row 25, where a name field asks whether to
# abort. Paging, a pixel edit, a save, the abort question and the farewell.
. "$(dirname "$0")/lib.sh"

startEditor 80 24
waitForStart
case "$(row 1)" in "╔"*"╗") ;; *) fail "frame not at the top left: $(row 1)" ;; esac
waitForRow 9 "   Hex 0000000000000000000000000000000000000000000000000000000000000000"
waitForRow 19 "   Lo  000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
waitForRow 22 "   Prog  File       File   vonbis           Adress"
waitForCursor "7 9"
keys PPage
waitForRow 19 "   Lo  202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f"
keys Right Down +
waitForRow 9 "   Hex 0002000000000000000000000000000000000000000000000000000000000000"
waitForRow 11 "       . ▀ . . . . . . . . . . . . . . . . . . . . . . . . . . . . . ."
waitForCursor "9 10"
saveAsOffered
waitFor "Bytes geschrieben..."
expectEqual "saved byte" "$(od -An -tx1 -j33 -N1 "$work/ZEKROxx.ROM" | tr -d ' ')" 02
# The abort question on the window's last row, the cursor after it; j declines.
keys l
waitFor "Filename zum LESEN ? ZEKROxx.ROM"
keys C-c
waitForRow 24 "  1                >> PROGRAMM ABBRECHEN (J) ?"
waitForCursor "47 23"
keys j
waitForRow 24 ""
keys Escape
waitFor "FILE EINLESEN VON ZEKROxx.ROM :  Sicher (J/N) ?"
keys N q
waitFor "PROGRAMM BEENDEN ??  Sicher (J/N) ?"
keys J
waitFor "Das war's, Freunde..."
expectEqual "status" "$(waitForExit)" 0
screenText | grep -qF "  Tschuess ...." || fail "farewell not readable after the end"
checkRestored "80x24"
finish
