# The mouse as a terminal reports it (SGR form): clicks toggle pixels, a
# drag carries the first click's value, the right button clears, the wheel
# pages; nothing happens off the pixels or while a field, a question, a Fill
# or the Automat runs. Reporting is on only while the editor has the screen,
# and never with --no-mouse or VIKORAN_NO_MOUSE.
. "$(dirname "$0")/lib.sh"

hexRow() {
    local digits=$1
    while [ ${#digits} -lt 64 ]; do digits="${digits}0"; done
    echo "   Hex $digits"
}

# press/drag/release/right/rdrag/up/down COLUMN ROW (from 1), as the terminal sends them.
mouse() {
    local code end=M
    case $1 in
    press) code=0 ;; release) code=0 end=m ;; drag) code=32 ;;
    right) code=2 ;; rdrag) code=34 ;; up) code=64 ;; down) code=65 ;;
    esac
    keys -l "$(printf '\033[<%d;%d;%d%s' "$code" "$2" "$3" "$end")"
}

# mouseFlags: "SGR BUTTON" reporting as the terminal has it switched.
mouseFlags() {
    tm display -p '#{mouse_sgr_flag} #{mouse_button_flag}'
}

waitForFlags() {
    local until=$(($(date +%s) + timeout))
    while [ "$(mouseFlags)" != "$1" ]; do
        if [ "$(date +%s)" -ge "$until" ]; then
            fail "mouse reporting never became '$1' ($2, is '$(mouseFlags)')"
            return 1
        fi
        sleep 0.1
    done
}

startEditor 80 25
waitForStart
waitForFlags "1 1" "while running"
# mouse events or "key K" (;-separated)  row  expected text  cursor afterwards (0-based)
while IFS='|' read -r events rowNumber text cursor; do
    [ -n "$events" ] || continue
    IFS=';' read -ra list <<<"$events"
    for event in "${list[@]}"; do
        # shellcheck disable=SC2086
        case $event in key\ *) keys ${event#key } ;; *) mouse $event ;; esac
    done
    eval "expected=\"$text\""
    waitForRow "$rowNumber" "$expected"
    waitForCursor "$cursor"
done <<'TABLE'
press 10 10;release 10 10|9|$(hexRow 0001)|9 9
press 10 10;release 10 10|9|$(hexRow 00)|9 9
press 11 10;release 11 10;press 10 9;press 72 10;press 10 18;press 8 11;release 8 11|9|$(hexRow 02)|7 10
press 12 12;drag 13 12;drag 14 12;drag 15 12;drag 16 12;release 16 12|9|$(hexRow 0200040404)|15 11
key U|9|$(hexRow 02)|11 11
key W|9|$(hexRow 0200040404)|11 11
press 14 12;drag 16 12;drag 18 12;drag 18 13;release 18 13|9|$(hexRow 0200040000)|17 12
right 12 12|9|$(hexRow 02)|11 11
right 8 10;rdrag 8 11|9|$(hexRow 00)|7 10
key U|9|$(hexRow 02)|7 10
down 40 3|19|   Lo  202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f|7 9
up 40 3|19|   Lo  000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f|7 9
TABLE
# Nothing while the load field, the quit question, a Fill or the Automat reads keys.
keys l
waitFor "Filename zum LESEN ?"
mouse press 8 10; mouse drag 10 10; mouse release 10 10; mouse down 8 10
keys Enter
waitFor "Sicher (J/N) ?"
mouse press 12 10; mouse release 12 10
keys N q
waitFor "PROGRAMM BEENDEN ??"
mouse press 14 10; mouse release 14 10
keys N f
waitFor "Anfangsadresse"
mouse press 16 10; mouse release 16 10
keys 0 Enter 0 Enter 0 Enter
waitFor "Sicher (J/N) ?"
mouse right 8 11
keys N a
waitForRow 21 ""
mouse press 18 10; mouse down 18 10
keys Escape Home
waitForRow 19 "   Lo  000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
waitForRow 9 "$(hexRow 02)"
keys +
waitForRow 9 "$(hexRow 03)"
keys Right +
waitForRow 9 "$(hexRow 0301)"
# Nothing from a click on the notice of a window too small, once it is large again.
tm resize-window -x 60 -y 20
waitFor "Fenster zu klein"
mouse press 20 10; mouse release 20 10
tm resize-window -x 80 -y 25
waitForStart
keys Right +
waitForRow 9 "$(hexRow 030101)"
# Stopped from outside, with the terminal's reporting reset meanwhile.
pid=$(ps -o pid= --ppid "$(tm display -p '#{pane_pid}')" | tr -d ' ')
kill -STOP "$pid"
printf '\033[?1006l\033[?1002l' >"$(tm display -p '#{pane_tty}')"
waitForFlags "0 0" "reset while stopped"
kill -CONT "$pid"
waitForFlags "1 1" "after SIGCONT"
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
expectEqual "status" "$(waitForExit)" 0
waitForFlags "0 0" "after the end"
checkRestored "mouse"
stopServer

# Left alone: no reporting, and a report that comes anyway does nothing.
while read -r name setting; do
    case $name in option) editorArgs=--no-mouse ;; *) editorArgs= ;; esac
    # shellcheck disable=SC2086
    startEditor 80 25 $setting
    waitForStart
    expectEqual "$name: mouse reporting" "$(mouseFlags)" "0 0"
    mouse press 8 10; mouse release 8 10
    keys Right +
    waitForRow 9 "$(hexRow 0001)"
    keys q J N
    expectEqual "$name: status" "$(waitForExit)" 0
    stopServer
done <<TABLE
option
environment VIKORAN_NO_MOUSE=1
TABLE
editorArgs=

# Off while stopped with Ctrl-Z, on again after fg; off after a fatal signal.
cat >"$work/job.sh" <<SCRIPT
cd "$work"
env TERM=tmux-256color $editorEnv "$editor"
SCRIPT
tm new-session -d -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i"
keys ". '$work/job.sh'" Enter
waitForStart
waitForFlags "1 1" "before Ctrl-Z"
keys C-z
waitFor "Stopped"
waitForFlags "0 0" "while stopped"
keys fg Enter
waitForStart
waitForFlags "1 1" "after fg"
pid=$(ps -o pid= --ppid "$(tm display -p '#{pane_pid}')" | tr -d ' ')
kill -ABRT "$pid"
waitForFlags "0 0" "after SIGABRT"
finish
