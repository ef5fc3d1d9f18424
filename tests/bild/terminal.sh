# vikoran-bild in a real terminal. show: colour on a terminal, none with
# NO_COLOR. play: the band moves one column after another, and a key,
# Ctrl-C or an ending signal ends it with the terminal given back as it was.
# Arguments: vikoran-bild, zedrapin, the source tree.
. "$3/tests/terminal/lib.sh"

(cd "$sourceDir" && "$zedrapin" examples/halves.zed "$work/halves.rom" >/dev/null) || fail "example does not compile"

# The four rows of the band, its half blocks as letters, so that cut counts columns.
# show on a terminal: lit LEDs red on black, unless NO_COLOR asks for none.
redirect="show halves.rom BLOCK1A"
startEditor 80 20
expectEqual "status of show" "$(waitForExit)" 0
waitFor "BLOCK1A 0000-007f"
screenColours | grep -q $'\e\\[31m' || fail "show on a terminal has no red"
stopServer
redirect="show halves.rom BLOCK1A"
startEditor 80 20 NO_COLOR=1
expectEqual "status of show with NO_COLOR" "$(waitForExit)" 0
waitFor "BLOCK1A 0000-007f"
screenColours | grep -q $'\e\\[' && fail "show with NO_COLOR has colours"
stopServer

band() {
    screenText | sed -n '2,5p' | sed 's/█/F/g; s/▀/T/g; s/▄/B/g'
}

startPlay() {
    redirect="play halves.rom $*"
    startEditor 60 10
    waitFor "  (Taste beendet)"
}

# The band moves: its picture changes, and a later one is the earlier one
# shifted to the left.
startPlay --speed 20
waitFor "TEXT1 0000-0fff  (Taste beendet)"
first=$(band)
sleep 0.5
second=$(band)
[ -n "$(echo "$first" | tr -d ' \n')" ] || fail "the band shows nothing"
[ "$first" != "$second" ] || fail "the band does not move"
shifted=0
for n in $(seq 1 30); do
    [ "$(echo "$first" | cut -c$((n + 1))-50)" = "$(echo "$second" | cut -c1-$((50 - n)))" ] && shifted=$n
done
[ "$shifted" -gt 0 ] || fail "the band did not move to the left"
keys x
expectEqual "status after a key" "$(waitForExit)" 0
checkRestored "key"
stopServer

startPlay
keys C-c
expectEqual "status after Ctrl-C" "$(waitForExit)" 0
checkRestored "Ctrl-C"
stopServer

# Every signal that would end play ends it by that signal, with the
# terminal given back first.
for name in TERM HUP INT QUIT USR1 USR2 ALRM PIPE XCPU XFSZ TRAP SYS VTALRM PROF IO PWR RTMIN RTMAX; do
    startPlay BLOCK1A --window 10
    shellPid=$(tm display -p '#{pane_pid}')
    playPid=$(ps -o pid= --ppid "$shellPid" | tr -d ' ')
    kill -s "$name" "$playPid"
    expectEqual "status after SIG$name" "$(waitForExit)" $((128 + $(kill -l "$name")))
    checkRestored "SIG$name"
    stopServer
done

# A terminal without room for the band: a message, status 1.
redirect="play halves.rom"
startEditor 60 3
expectEqual "status in a tiny terminal" "$(waitForExit)" 1
waitFor "zu klein"
checkRestored "tiny terminal"
stopServer

finish
