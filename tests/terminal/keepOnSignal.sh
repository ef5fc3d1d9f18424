# SIGHUP and SIGTERM, and a terminal window closed: an image with edits not
# saved is written to NAME.save beside it (NAME.save.1 when that exists) and
# the error stream names it; without such edits nothing is written.
. "$(dirname "$0")/lib.sh"

editorPid() {
    ps -o pid= --ppid "$(tm display -p '#{pane_pid}')" | tr -d ' '
}

# The bytes of an image whose first byte is $1 and all others 0.
expectedImage() {
    printf "\\x$1"
    head -c 8191 /dev/zero
}

# waitForFile NAME: polls until the file exists.
waitForFile() {
    local until=$(($(date +%s) + timeout))
    while [ ! -e "$1" ]; do
        if [ "$(date +%s)" -ge "$until" ]; then
            fail "never written: $1"
            return 1
        fi
        sleep 0.1
    done
}

listing() {
    (cd "$work" && find . -path ./sub -prune -o -type f -print; find sub -type f) 2>/dev/null |
        grep -v -e '^\./\(run.sh\|status\|modes\.\|output.raw\|err\|go\)' | sort | tr '\n' ' '
}

redirect="2>'$work/err'"
# signal  number  edit before it (field: and a name being typed)  image named on the command line  file already there  file expected  (- none)
while read -r name number edit argument present expected; do
    rm -rf "$work/sub" "$work"/ZEKROxx.ROM* "$work/err"
    mkdir "$work/sub"
    editorArgs=
    [ "$argument" = - ] || { expectedImage 00 >"$work/$argument"; editorArgs=$argument; }
    [ "$present" = - ] || echo old >"$work/$present"
    filesBefore=$(listing)
    startEditor 80 25
    waitForStart || continue
    if [ "$edit" != no ]; then
        setFirstPixel
    fi
    if [ "$edit" = field ]; then  # a name half typed is no name yet
        keys S x
        waitFor "Filename zum SCHREIBEN ? xZEKROxx.ROM"
    fi
    kill -s "$name" "$(editorPid)"
    case="$name, edit $edit, image $argument"
    expectEqual "$case: status" "$(waitForExit)" $((128 + number))
    checkRestored "$case"
    if [ "$expected" = - ]; then
        expectEqual "$case: files" "$(listing)" "$filesBefore"
        # (The shell around it reports the signal there too.)
        grep -q "save" "$work/err" && fail "$case: error stream: $(cat "$work/err")"
    else
        cmp -s "$work/$expected" <(expectedImage 01) || fail "$case: $expected does not hold the edited image"
        grep -qF "${expected##*/} geschrieben" "$work/err" || fail "$case: error stream: $(cat "$work/err")"
    fi
    [ "$present" = - ] || expectEqual "$case: $present kept" "$(cat "$work/$present")" old
    stopServer
done <<TABLE
TERM 15 yes - - ZEKROxx.ROM.save
HUP 1 field - - ZEKROxx.ROM.save
HUP 1 yes - ZEKROxx.ROM.save ZEKROxx.ROM.save.1
HUP 1 yes sub/pic.rom - sub/pic.rom.save
TERM 15 yes sub/pic.rom sub/pic.rom.save sub/pic.rom.save.1
TERM 15 no - - -
HUP 1 no sub/pic.rom - -
TABLE

# An edit, then saved: nothing to keep.
editorArgs=
rm -rf "$work/sub" "$work"/ZEKROxx.ROM*
startEditor 80 25
waitForStart
keys + s Enter J
waitFor "Bytes geschrieben..."
kill -s HUP "$(editorPid)"
expectEqual "HUP after a save: status" "$(waitForExit)" 129
[ -e "$work/ZEKROxx.ROM.save" ] && fail "written after a save"
stopServer

# The window closed: the terminal goes away with the edits.
rm -f "$work"/ZEKROxx.ROM*
redirect=
startEditor 80 25
waitForStart
setFirstPixel
tm kill-server
waitForFile "$work/ZEKROxx.ROM.save" &&
    { cmp -s "$work/ZEKROxx.ROM.save" <(expectedImage 01) || fail "window closed: the kept image differs"; }
finish
