# A terminal smaller than 80x25 shows a notice; made large enough, the whole
# screen comes back, drawn from the top-left cell. Keys typed meanwhile wait.
. "$(dirname "$0")/lib.sh"

startEditor 80 24
waitFor "Fenster zu klein:"
waitFor "jetzt 80x24"
tm resize-window -x 80 -y 25
waitForStart
waitForCursor "7 9"
keys Right +
waitForRow 9 "   Hex 0001000000000000000000000000000000000000000000000000000000000000"
tm resize-window -x 60 -y 25
waitFor "jetzt 60x25"
tm resize-window -x 100 -y 30
waitForStart
waitForRow 9 "   Hex 0001000000000000000000000000000000000000000000000000000000000000"
case "$(row 1)" in "╔"*"╗") ;; *) fail "frame not at the top left: $(row 1)" ;; esac
waitForCursor "9 9"
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
expectEqual "status" "$(waitForExit)" 0
checkRestored resize
stopServer

# Keys typed while the notice stands wait until the screen fits again.
startEditor 80 24
waitFor "Fenster zu klein:"
keys l
sleep 0.5
screenText | grep -qF "Filename zum LESEN" && fail "a key acted behind the notice"
waitFor "jetzt 80x24"
tm resize-window -x 80 -y 25
waitFor "Filename zum LESEN ? ZEKROxx.ROM"
keys Escape
waitFor "FILE EINLESEN VON ZEKROxx.ROM :  Sicher (J/N) ?"
keys N q J
expectEqual "status after held keys" "$(waitForExit)" 0
checkRestored "held keys"
finish
