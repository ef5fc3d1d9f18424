# Under a limit on the size of files (SIGXFSZ as a shell leaves it) a save
# fails like any other: "Nichts geschrieben:" with the reason, the old file
# as it was, the editor goes on and leaves the terminal as it found it.
. "$(dirname "$0")/lib.sh"

head -c 8192 /dev/urandom >"$work/ZEKROxx.ROM"
cp "$work/ZEKROxx.ROM" "$work/reference"
startEditor 80 25 prlimit --fsize=4096
waitForStart
setFirstPixel
saveAsOffered
waitFor "Nichts geschrieben: File too large"
cmp -s "$work/ZEKROxx.ROM" "$work/reference" || fail "the old file changed"
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
expectEqual "status after the failed save" "$(waitForExit)" 0
checkRestored "save under a size limit"
finish
