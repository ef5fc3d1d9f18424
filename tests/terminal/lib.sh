# Helpers for driving vikoran-rufzeichner in a detached tmux terminal.
# A test script sources this file with the editor, the compiler and the
# source tree as its three arguments. Each test gets its own temporary
# folder and its own tmux server, both removed when the script ends.
set -u

editor=$(realpath "$1")
zedrapin=$(realpath "$2")
sourceDir=$(realpath "$3")
slowSync=${4:+$(realpath "$4")}   # preload library that holds every fsync (slowSync.cpp)
work=$(mktemp -d "${TMPDIR:-/tmp}/vkterm.XXXXXX")
socket="vkterm-$$-$(basename "$work")"
timeout=${TERMINAL_TEST_TIMEOUT:-30}
failures=0

# The editor may keep memory that curses never frees: leak checks off, all
# other sanitizer checks on, their reports in files (the error stream is
# muted while the editor shows its screen). No sound card is needed.
editorEnv="SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:verify_asan_link_order=0:log_path=$work/sanitizer UBSAN_OPTIONS=print_stacktrace=1:log_path=$work/sanitizer"

tm() {
    tmux -u -L "$socket" -f /dev/null "$@"
}

# Ends the tmux server and waits until it is gone: a session started while
# the old server is still shutting down would join it and die with it.
stopServer() {
    local server until=$(($(date +%s) + timeout))
    server=$(tm display -p '#{pid}' 2>/dev/null)
    tm kill-server 2>/dev/null
    [ -n "$server" ] || return 0
    while kill -0 "$server" 2>/dev/null && [ "$(date +%s)" -lt "$until" ]; do sleep 0.05; done
}

cleanUp() {
    stopServer
    rm -rf "$work"
}
trap cleanUp EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

finish() {
    for report in "$work"/sanitizer.*; do
        [ -e "$report" ] || continue
        fail "sanitizer report:"
        cat "$report" >&2
    done
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# startEditor WIDTH HEIGHT [VAR=VALUE ...]: runs the editor in $work in a new
# terminal of that size. The shell around it records the terminal modes
# before and after, and the exit status, then keeps the pane open so that
# the last screen can still be read. Raw output goes to $work/output.raw.
# $editorArgs and $redirect, when set, are added to the editor's command line;
# $beforeEditor, when set, is a shell command run just before the editor.
startEditor() {
    local width=$1 height=$2
    shift 2
    rm -f "$work/status" "$work/go"
    cat >"$work/run.sh" <<EOF
cd "$work"
while [ ! -e go ]; do sleep 0.05; done
stty -g >modes.before
${beforeEditor:-}
env TERM=tmux-256color $editorEnv $* "$editor" ${editorArgs:-} ${redirect:-}
echo \$? >status.tmp
stty -g >modes.after
mv status.tmp status
exec sleep 3600
EOF
    tm new-session -d -x "$width" -y "$height" "sh '$work/run.sh'"
    tm pipe-pane -O "cat >'$work/output.raw'"
    touch "$work/go"
}

keys() {
    tm send-keys "$@"
}

screenText() {
    tm capture-pane -p
}

screenColours() {
    tm capture-pane -p -e
}

row() {
    screenText | sed -n "${1}p"
}

cursorAt() {
    tm display -p '#{cursor_x} #{cursor_y}'
}

# waitFor TEXT: polls the screen until TEXT shows on it.
waitFor() {
    local until=$(($(date +%s) + timeout))
    while ! screenText | grep -qF -- "$1"; do
        if [ "$(date +%s)" -ge "$until" ]; then
            fail "screen never showed: $1"
            screenText >&2
            return 1
        fi
        sleep 0.1
    done
}

# waitForRow N TEXT: polls until row N (from 1) holds exactly TEXT, trailing
# blanks ignored.
waitForRow() {
    local until=$(($(date +%s) + timeout))
    while [ "$(row "$1" | sed 's/ *$//')" != "$2" ]; do
        if [ "$(date +%s)" -ge "$until" ]; then
            fail "row $1 never became: '$2' (is: '$(row "$1")')"
            return 1
        fi
        sleep 0.1
    done
}

# waitForCursor "X Y": polls until the terminal's cursor stands there (0-based).
waitForCursor() {
    local until=$(($(date +%s) + timeout))
    while [ "$(cursorAt)" != "$1" ]; do
        if [ "$(date +%s)" -ge "$until" ]; then
            fail "cursor never reached $1 (is at $(cursorAt))"
            return 1
        fi
        sleep 0.1
    done
}

# waitForExit: polls until the editor has ended and prints its status.
waitForExit() {
    local until=$(($(date +%s) + timeout))
    while [ ! -e "$work/status" ]; do
        if [ "$(date +%s)" -ge "$until" ]; then
            fail "the editor did not end"
            echo none
            return 1
        fi
        sleep 0.1
    done
    cat "$work/status"
}

# The terminal is as it was before the run: same modes, normal screen.
checkRestored() {
    [ "$(cat "$work/modes.before")" = "$(cat "$work/modes.after")" ] ||
        fail "terminal modes not restored ($1)"
    [ "$(tm display -p '#{alternate_on}')" = 0 ] || fail "still on the alternate screen ($1)"
    [ "$(tm display -p '#{cursor_flag}')" = 1 ] || fail "cursor left hidden ($1)"
}

expectEqual() {
    [ "$2" = "$3" ] || fail "$1: expected '$3', got '$2'"
}

# The start screen is up once the menu's legend is drawn.
waitForStart() {
    waitFor "Prog  File       File   vonbis           Adress"
}

# On the start screen: + sets the cursor's pixel, the lowest of byte 0.
setFirstPixel() {
    keys +
    waitForRow 9 "   Hex 0100000000000000000000000000000000000000000000000000000000000000"
}

# S, the offered name taken, J: the save over ZEKROxx.ROM begins.
saveAsOffered() {
    keys s
    waitFor "Filename zum SCHREIBEN ? ZEKROxx.ROM"
    keys Enter
    waitFor "Schreiben auf ZEKROxx.ROM :  Sicher (J/N) ?"
    keys J
}
