# A window smaller than 80x24 shows a notice; made large enough, the whole
# screen comes back, drawn from the top-left cell. Keys typed meanwhile wait,
# except those that lead out of the program: Q and Ctrl-C and the answers to
# the questions on the way, which the notice shows.
. "$(dirname "$0")/lib.sh"

notice="Q beendet (Namensfeld: Ctrl-C, Automat: ESC)."

startEditor 80 23
waitFor "Fenster zu klein:"
waitFor "jetzt 80x23."
waitFor "$notice"
tm resize-window -x 80 -y 25
waitForStart
waitForCursor "7 9"
keys Right +
waitForRow 9 "   Hex 0001000000000000000000000000000000000000000000000000000000000000"
tm resize-window -x 60 -y 25
waitFor "jetzt 60x25."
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
startEditor 80 23
waitFor "Fenster zu klein:"
keys l
sleep 0.5
screenText | grep -qF "Filename zum LESEN" && fail "a key acted behind the notice"
waitFor "jetzt 80x23."
tm resize-window -x 80 -y 25
waitFor "Filename zum LESEN ? ZEKROxx.ROM"
keys Escape
waitFor "FILE EINLESEN VON ZEKROxx.ROM :  Sicher (J/N) ?"
keys N q J
expectEqual "status after held keys" "$(waitForExit)" 0
checkRestored "held keys"
stopServer

# The ways out of a window that is too small: the key is given at full
# size first, then the window shrinks; each question shows under the
# notice as it comes, with the cursor after it. Keys held before the way
# out are dropped (the "l" of the second case opens no name field). Keys
# apart by commas are sent apart, so that ESC is not read with the next key.
# keys at full size | what they show | window | key | question | answer |
# further question | answer | status
while IFS='|' read -r before shows size key question answer further again status; do
    startEditor 80 25
    waitForStart
    if [ -n "$before" ]; then
        keys $before
        waitFor "$shows"
    fi
    tm resize-window -x "${size%x*}" -y "${size#*x}"
    waitFor "jetzt $size."
    waitFor "$notice"
    IFS=, read -ra sends <<<"$key"
    for send in "${sends[@]}"; do
        keys $send
        sleep 0.2
    done
    waitForRow 6 "$question" || { stopServer; continue; }
    expectEqual "cursor after '$question'" "$(cursorAt)" "$((${#question} + 1)) 5"
    keys "$answer"
    if [ -n "$further" ]; then
        waitFor "$further"
        keys "$again"
    fi
    expectEqual "status after $key in $size" "$(waitForExit)" "$status"
    [ ! -e "$work/ZEKROxx.ROM" ] || fail "an image was saved ($key in $size)"
    checkRestored "$key in $size"
    stopServer
done <<'TABLE'
+|   Hex 01|60x20|C-c|       PROGRAMM BEENDEN ??  Sicher (J/N) ?|J|Abspeichern (J/N) ?|N|0
||50x10|l Q|       PROGRAMM BEENDEN ??  Sicher (J/N) ?|J|||0
l|Filename zum LESEN ? ZEKROxx.ROM|70x23|C-c|  0                >> PROGRAMM ABBRECHEN (J) ?|J|||1
+ a|██|60x20|Escape,Q|       PROGRAMM BEENDEN ??  Sicher (J/N) ?|J|Abspeichern (J/N) ?|N|0
g|GEHE ZU: Adresse|60x20|4 0 Enter Q|       PROGRAMM BEENDEN ??  Sicher (J/N) ?|J|||0
TABLE
finish
