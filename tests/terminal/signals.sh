# Every signal that ends the editor by default ends it by that signal, and
# the terminal is given back as it was: the line modes the shell had
# (stty -g before and after), the normal screen, the cursor shown.
. "$(dirname "$0")/lib.sh"

while read -r name; do
    number=$(kill -l "$name")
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
TERM
HUP
INT
QUIT
USR1
USR2
ALRM
PIPE
XCPU
XFSZ
TRAP
SYS
VTALRM
PROF
IO
PWR
STKFLT
RTMIN
RTMAX
TABLE

# A signal ignored by whoever started the editor (as nohup does) stays ignored.
beforeEditor="trap '' HUP USR1"
startEditor 80 25
waitForStart
editorPid=$(ps -o pid= --ppid "$(tm display -p '#{pane_pid}')" | tr -d ' ')
kill -s HUP "$editorPid"
kill -s USR1 "$editorPid"
setFirstPixel
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
expectEqual "status with HUP and USR1 ignored" "$(waitForExit)" 0
checkRestored "ignored signals"
stopServer

# The file-size limit met by a save raises SIGXFSZ in the editor itself: no
# reason to end, the save fails as a write fails and the editor goes on.
printf old >"$work/ZEKROxx.ROM"
beforeEditor="ulimit -f 4"
startEditor 80 25
waitForStart
keys + s
waitFor "Filename zum SCHREIBEN ? ZEKROxx.ROM"
keys Enter
waitFor "Schreiben auf ZEKROxx.ROM :  Sicher (J/N) ?"
keys J
waitFor "Nichts geschrieben:"
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
expectEqual "status after a save past the file-size limit" "$(waitForExit)" 0
expectEqual "the old file" "$(cat "$work/ZEKROxx.ROM")" old
checkRestored "file-size limit"
finish
