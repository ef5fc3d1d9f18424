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
keys q J
expectEqual "status" "$(waitForExit)" 0
finish
