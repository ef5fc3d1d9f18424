# The ways out: the farewell (status 0) with and without the save question,
# and the field editor's abort question (status 1). Each leaves the terminal
# as it found it, with the last screen readable.
. "$(dirname "$0")/lib.sh"

# Quit without edits: the farewell at once.
startEditor 80 25
waitForStart
keys q
waitFor "PROGRAMM BEENDEN ??  Sicher (J/N) ?"
keys J
expectEqual "farewell status" "$(waitForExit)" 0
screenText | grep -qF "Das war's, Freunde..." || fail "farewell not readable after the end"
screenText | grep -qF "   Lo  000102030405060708090a0b0c0d0e0f" || fail "last page not readable after the end"
checkRestored farewell
stopServer

# Quit after an edit: the save question; N ends without saving.
startEditor 80 25
waitForStart
setFirstPixel
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
expectEqual "status after declining to save" "$(waitForExit)" 0
[ ! -e "$work/ZEKROxx.ROM" ] || fail "an image was saved although N was answered"
checkRestored "save question"
stopServer

# Ctrl-C in a field: the abort question; j declines, J ends with status 1.
startEditor 80 25
waitForStart
keys l
waitFor "Filename zum LESEN ? ZEKROxx.ROM"
keys C-c
waitFor ">> PROGRAMM ABBRECHEN (J) ?"
keys j
waitForRow 25 ""
keys Enter
waitFor "FILE EINLESEN VON ZEKROxx.ROM :  Sicher (J/N) ?"
keys N s
waitFor "Filename zum SCHREIBEN ? ZEKROxx.ROM"
keys IC C-c
waitFor ">> PROGRAMM ABBRECHEN (J) ?"
keys J
expectEqual "abort status" "$(waitForExit)" 1
screenText | grep -qF "Filename zum SCHREIBEN ? ZEKROxx.ROM" || fail "the last screen is not readable after the end"
checkRestored abort
# Insert mode showed an underline, overwrite mode a block, and the terminal's
# own cursor came back last.
shapes=$(grep -ao $'\033\\[[0-9] q' "$work/output.raw" | tr -d '\033' | tr '\n' ' ')
case "$shapes" in "[3 q "*"[1 q "*"[0 q ") ;; *) fail "cursor shapes sent: '$shapes'" ;; esac
finish
