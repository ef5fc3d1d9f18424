# The image the compiler makes of the demo is loaded, shown and saved back
# byte for byte.
. "$(dirname "$0")/lib.sh"

(cd "$sourceDir" && "$zedrapin" examples/demo.zed "$work/ZEKROxx.ROM" >/dev/null) ||
    { fail "the demo does not compile"; finish; }
cp "$work/ZEKROxx.ROM" "$work/demo.rom"
first=$(od -An -tx1 -N32 -v "$work/demo.rom" | tr -d ' \n')

startEditor 80 25
waitForStart
keys l
waitFor "Filename zum LESEN ? ZEKROxx.ROM"
keys Enter
waitFor "FILE EINLESEN VON ZEKROxx.ROM :  Sicher (J/N) ?"
keys J
waitFor "Bytes eingelesen..."
waitForRow 9 "   Hex $first"
# The field shows the file name in the highlight colours: DOS yellow on blue.
rm "$work/ZEKROxx.ROM"
keys s
waitFor "Filename zum SCHREIBEN ? ZEKROxx.ROM"
screenColours | sed -n 5p | grep -qF "$(printf '\033[93m\033[44mZEKROxx.ROM')" ||
    fail "field colours: $(screenColours | sed -n 5p | cat -v)"
keys Enter
waitFor "Schreiben auf ZEKROxx.ROM :  Sicher (J/N) ?"
keys J
waitFor "Bytes geschrieben..."
cmp "$work/demo.rom" "$work/ZEKROxx.ROM" || fail "saved image differs from the loaded one"

# The top pixel of the first column toggled, and saved under a new name.
byte=$((16#${first:0:2}))
if ((byte & 1)); then key=-; else key=+; fi
changed=$((byte ^ 1))
keys -- "$key"
waitForRow 9 "   Hex $(printf %02x "$changed")${first:2}"
keys s
waitFor "Filename zum SCHREIBEN ? ZEKROxx.ROM"
keys DC DC DC DC DC DC DC DC DC DC DC E D I T . R O M Enter
waitFor "Schreiben auf EDIT.ROM :  Sicher (J/N) ?"
keys J
waitFor "Bytes geschrieben..."
expectEqual "the one changed byte" "$(cmp -l "$work/demo.rom" "$work/EDIT.ROM" | tr -s ' ')" \
    " 1 $(printf %o "$byte") $(printf %o "$changed")"
keys q J
expectEqual "status" "$(waitForExit)" 0
screenText | grep -qF "Das war's, Freunde..." || fail "farewell not readable after the end"
checkRestored "load and save"
finish
