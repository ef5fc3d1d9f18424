# SIGTERM, SIGHUP and SIGINT end the editor by that signal, and the terminal
# is given back as it was.
. "$(dirname "$0")/lib.sh"

while read -r name number; do
    startEditor 80 25
    waitForStart || continue
    # The shell of the pane runs the editor as its only child.
    shellPid=$(tm display -p '#{pane_pid}')
    editorPid=$(ps -o pid= --ppid "$shellPid" | tr -d ' ')
    kill -s "$name" "$editorPid"
    expectEqual "$name status" "$(waitForExit)" $((128 + number))
    checkRestored "$name"
    stopServer
done <<TABLE
TERM 15
HUP 1
INT 2
TABLE
finish
