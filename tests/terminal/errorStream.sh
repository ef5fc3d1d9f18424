# What is written to the error stream while the screen is shown never
# lands on the screen: it is kept and written once the terminal is given
# back, into a redirected error stream as onto the terminal.
. "$(dirname "$0")/lib.sh"

[ -n "$slowSync" ] || { echo "no fsync holder given: skipped"; exit 0; }
witness="slowSync: fsync held"

saveAndQuit() {
    waitForStart
    keys s
    waitFor "Filename zum SCHREIBEN ? ZEKROxx.ROM"
    keys Enter J
    waitFor "\$1fff Bytes geschrieben..."
    screenText | grep -qF "$witness" && fail "$1: the error stream wrote on the screen"
    keys q J
    expectEqual "$1: status" "$(waitForExit)" 0
}

redirect='2>err'
startEditor 80 25 LD_PRELOAD="$slowSync" VK_SYNC_MARK="$work/sync.mark"
waitForStart
saveAndQuit "redirected"
grep -qF "$witness" "$work/err" || fail "redirected: the kept lines were not written: $(cat "$work/err")"
checkRestored "redirected"
stopServer

# The other ways out keep it too: the name field's abort (status 1) and a
# fatal signal, whose handler may use only the simplest calls.
saveThen() {
    waitForStart
    keys s
    waitFor "Filename zum SCHREIBEN ? ZEKROxx.ROM"
    keys Enter J
    waitFor "\$1fff Bytes geschrieben..."
}

rm -f "$work/ZEKROxx.ROM" "$work/err"
startEditor 80 25 LD_PRELOAD="$slowSync" VK_SYNC_MARK="$work/sync.mark"
saveThen
keys l
waitFor "Filename zum LESEN ? ZEKROxx.ROM"
keys C-c
waitFor ">> PROGRAMM ABBRECHEN (J) ?"
keys J
expectEqual "abort: status" "$(waitForExit)" 1
grep -qF "$witness" "$work/err" || fail "abort: the kept lines were not written: $(cat "$work/err")"
checkRestored "abort"
stopServer

rm -f "$work/ZEKROxx.ROM" "$work/err"
startEditor 80 25 LD_PRELOAD="$slowSync" VK_SYNC_MARK="$work/sync.mark"
saveThen
kill -ABRT "$(ps -o pid= --ppid "$(tm display -p '#{pane_pid}')" | tr -d ' ')"
expectEqual "SIGABRT: status" "$(waitForExit)" 134
grep -qF "$witness" "$work/err" || fail "SIGABRT: the kept lines were not written: $(cat "$work/err")"
stopServer
rm -f "$work"/core*

redirect=
rm -f "$work/ZEKROxx.ROM"
startEditor 80 25 LD_PRELOAD="$slowSync" VK_SYNC_MARK="$work/sync.mark"
saveAndQuit "terminal"
waitFor "$witness"
checkRestored "terminal"
finish
