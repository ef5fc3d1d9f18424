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
keys +
waitForRow 9 "   Hex 0100000000000000000000000000000000000000000000000000000000000000"
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
expectEqual "status after SIGSTOP and SIGCONT" "$(waitForExit)" 0
checkRestored "SIGSTOP and SIGCONT"
stopServer

# Ctrl-Z in a shell with job control, then fg.
cat >"$work/job.sh" <<SCRIPT
cd "$work"
stty -g >modes.before
env TERM=tmux-256color $editorEnv "$editor"
SCRIPT
tm new-session -d -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i"
keys ". '$work/job.sh'" Enter
waitForStart
keys C-z
waitFor "Stopped"
[ "$(tm display -p '#{alternate_on}')" = 0 ] || fail "still on the alternate screen while stopped"
keys "stty -g >modes.stopped" Enter
sleep 0.5
expectEqual "terminal modes while stopped" "$(cat "$work/modes.stopped" 2>/dev/null)" "$(cat "$work/modes.before")"
keys fg Enter
waitForStart
keys +
waitForRow 9 "   Hex 0100000000000000000000000000000000000000000000000000000000000000"
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
waitFor "Das war's, Freunde..."
sleep 1  # the farewell's pause and the shell's prompt
keys 'echo EXIT=$?' Enter
waitFor "EXIT=0"
finish
