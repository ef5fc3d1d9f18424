# Job control: stopped and continued from outside, the editor takes the
# terminal back (raw mode) and draws its screen anew; Ctrl-Z stops it with
# the terminal restored, and fg brings it back.
. "$(dirname "$0")/lib.sh"

editorPid() {
    ps -o pid= --ppid "$(tm display -p '#{pane_pid}')" | tr -d ' '
}

# SIGSTOP, the terminal reset to line mode and scribbled on, SIGCONT.
startEditor 80 25
waitForStart
pid=$(editorPid)
kill -STOP "$pid"
tty=$(tm display -p '#{pane_tty}')
stty -F "$tty" sane
printf 'SCRIBBLE' >"$tty"
waitFor SCRIBBLE
kill -CONT "$pid"
until=$(($(date +%s) + timeout))
while screenText | grep -qF SCRIBBLE; do
    [ "$(date +%s)" -ge "$until" ] && { fail "screen not drawn again after SIGCONT"; break; }
    sleep 0.1
done
setFirstPixel
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
expectEqual "status after SIGSTOP and SIGCONT" "$(waitForExit)" 0
checkRestored "SIGSTOP and SIGCONT"
stopServer

# Ctrl-Z in a shell with job control, then fg: the editor started by the
# shell itself, and by a script that the shell runs (the editor is not the
# job's leader then, and the whole job must stop for the prompt to come).
cat >"$work/wrapper" <<SCRIPT
#!/bin/sh
env TERM=tmux-256color $editorEnv "$editor"
SCRIPT
chmod +x "$work/wrapper"
while read -r how command; do
    rm -f "$work/modes.before" "$work/modes.stopped"
    tm new-session -d -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i"
    keys "cd '$work' && stty -g >modes.before && $command" Enter
    waitForStart || { stopServer; continue; }
    keys C-z
    waitFor "Stopped" || { stopServer; continue; }
    [ "$(tm display -p '#{alternate_on}')" = 0 ] || fail "still on the alternate screen while stopped ($how)"
    keys "stty -g >modes.stopped" Enter
    until=$(($(date +%s) + timeout))
    while [ ! -s "$work/modes.stopped" ] && [ "$(date +%s)" -lt "$until" ]; do sleep 0.1; done
    expectEqual "terminal modes while stopped ($how)" "$(cat "$work/modes.stopped" 2>/dev/null)" "$(cat "$work/modes.before")"
    keys fg Enter
    waitForStart
    setFirstPixel
    keys q J
    waitFor "Abspeichern (J/N) ?"
    keys N
    waitFor "Das war's, Freunde..."
    sleep 1  # the farewell's pause and the shell's prompt
    keys 'echo EXIT=$?' Enter
    waitFor "EXIT=0"
    stopServer
done <<TABLE
direct env TERM=tmux-256color $editorEnv "$editor"
wrapped ./wrapper
TABLE

# Ctrl-Z, then the shell's kill of the stopped job (SIGTERM and SIGCONT):
# the editor ends by it, leaves the terminal as the stop gave it back and
# keeps the edit.
tm new-session -d -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i"
keys "cd '$work' && stty -g >modes.before && env TERM=tmux-256color $editorEnv '$editor' 2>err" Enter
waitForStart
setFirstPixel
keys C-z
waitFor "Stopped"
keys 'kill %1; while kill -0 %1 2>/dev/null; do sleep 0.1; done; stty -g >modes.after; echo GONE' Enter
waitFor "GONE"
waitFor "Terminated"
expectEqual "terminal modes after the kill" "$(cat "$work/modes.after")" "$(cat "$work/modes.before")"
[ -e "$work/ZEKROxx.ROM.save" ] || fail "the edit was not kept on the kill of the stopped job"
[ "$(tm display -p '#{alternate_on}')" = 0 ] || fail "on the alternate screen after the kill of the stopped job"
finish
