# kill -9 in the middle of a save (held in its fsync): the old file is as
# it was and no temporary file is left behind.
. "$(dirname "$0")/lib.sh"

[ -n "$slowSync" ] || { echo "no fsync holder given: skipped"; exit 0; }
head -c 8192 /dev/urandom >"$work/ZEKROxx.ROM"
cp "$work/ZEKROxx.ROM" "$work/reference"
startEditor 80 25 LD_PRELOAD="$slowSync" VK_SYNC_MARK="$work/sync.mark" VK_SYNC_SECONDS=60
waitForStart
setFirstPixel
saveAsOffered
until=$(($(date +%s) + timeout))
while [ ! -e "$work/sync.mark" ] && [ "$(date +%s)" -lt "$until" ]; do sleep 0.05; done
[ -e "$work/sync.mark" ] || fail "the save never reached its fsync"
kill -9 "$(ps -o pid= --ppid "$(tm display -p '#{pane_pid}')" | tr -d ' ')"
expectEqual "status after kill -9" "$(waitForExit)" 137
cmp -s "$work/ZEKROxx.ROM" "$work/reference" || fail "the old file changed"
left=$(cd "$work" && ls -A | grep -c '^\.ZEKROxx')
expectEqual "temporary files left" "$left" 0
finish
