# The command line: --help and --version, refused arguments, and an image
# named at the start, which is loaded at once from its own folder.
. "$(dirname "$0")/lib.sh"

version=$("$editor" --version)
expectEqual "--version status" "$?" 0
case "$version" in "vikoran-rufzeichner "[0-9]*) ;; *) fail "--version printed: $version" ;; esac
for option in --help -h; do
    "$editor" $option >"$work/help" 2>&1
    expectEqual "$option status" "$?" 0
    grep -qF "Aufruf: vikoran-rufzeichner [--no-mouse] [IMAGE]" "$work/help" || fail "$option without the usage line"
    grep -qF "Ctrl-Z" "$work/help" || fail "$option without the keys"
    grep -qF "W  Wiederholen" "$work/help" || fail "$option without undo and redo"
done

while read -r name arguments; do
    # shellcheck disable=SC2086
    "$editor" $arguments </dev/null >"$work/out" 2>"$work/err"
    expectEqual "$name: status" "$?" 2
    [ -s "$work/err" ] || fail "$name: no message on the error stream"
    [ -s "$work/out" ] && fail "$name: output on standard output"
done <<TABLE
name-too-long abcdefghijklm.rom
unknown-option -x
two-images a.rom b.rom
help-with-more --help a.rom
short-help-with-more -h a.rom
TABLE

# A name that is not UTF-8 is refused for itself, not taken as another name.
"$editor" "$(printf 'a\303(.rom')" </dev/null >/dev/null 2>"$work/err"
expectEqual "broken UTF-8: status" "$?" 2
grep -qF "kein g$(printf '\303\274')ltiger Name" "$work/err" || fail "broken UTF-8 taken: $(cat "$work/err")"

# A named image in another folder: loaded at once, and saved there.
mkdir "$work/sub"
(cd "$sourceDir" && "$zedrapin" examples/demo.zed "$work/sub/demo.rom" >/dev/null) || fail "demo not compiled"
cp "$work/sub/demo.rom" "$work/demo.copy"
editorArgs=sub/demo.rom
startEditor 80 25
waitFor "\$1fff Bytes eingelesen..."
waitForStart
keys s
waitFor "Filename zum SCHREIBEN ? demo.rom"
keys Enter
waitFor "Schreiben auf demo.rom :  Sicher (J/N) ?"
keys J
waitFor "\$1fff Bytes geschrieben..."
cmp -s "$work/sub/demo.rom" "$work/demo.copy" || fail "the named image was not loaded and saved whole"
[ -e "$work/demo.rom" ] && fail "saved outside the image's folder"
keys q J
expectEqual "status with a named image" "$(waitForExit)" 0
checkRestored "named image"
stopServer

# A name that does not exist yet is only the name for the first save.
editorArgs=new.rom
startEditor 80 25
waitForStart
expectEqual "row 5 without a load" "$(row 5 | sed 's/ *$//')" ""
keys s
waitFor "Filename zum SCHREIBEN ? new.rom"
keys Enter J
waitFor "\$1fff Bytes geschrieben..."
expectEqual "size of the new image" "$(stat -c %s "$work/new.rom" 2>/dev/null)" 8192
keys q J
expectEqual "status with a new name" "$(waitForExit)" 0
finish
