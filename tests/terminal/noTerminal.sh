# Without a terminal, or with one it does not know, the editor says so on
# the error stream and ends with 2; so it does on a terminal without cursor
# addressing.
. "$(dirname "$0")/lib.sh"

checkRefused() {
    expectEqual "$1: status" "$2" 2
    grep -q "Terminal" "$work/err" || fail "$1: no message on the error stream: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "$1: output written without a terminal"
}

SDL_AUDIODRIVER=dummy "$editor" </dev/null >"$work/out" 2>"$work/err"
checkRefused "no terminal at all" "$?"

# Keys from a terminal, but the screen redirected into a file.
redirect='>out 2>err'
startEditor 80 25
checkRefused "output into a file" "$(waitForExit)"
checkRestored "output into a file"
stopServer

redirect='2>err'
: >"$work/out"
startEditor 80 25 TERM=no-such-terminal
checkRefused "unknown terminal type" "$(waitForExit)"
checkRestored "unknown terminal type"
stopServer

# A terminal that cannot put the cursor anywhere is no screen to edit on.
for term in dumb; do
    rm -f "$work/err"
    startEditor 80 25 TERM=$term
    checkRefused "TERM=$term" "$(waitForExit)"
    checkRestored "TERM=$term"
    stopServer
done
finish
