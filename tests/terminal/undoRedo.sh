# Undo (U) and redo (W): of pixel edits, of a Fill of the whole image and of
# a Load over edits, each showing the changed byte's page, value and cursor;
# a new edit drops what could be redone.
. "$(dirname "$0")/lib.sh"

# The value row with these leading digits, the rest zeros.
hexRow() {
    local digits=$1
    while [ ${#digits} -lt 64 ]; do digits="${digits}0"; done
    echo "   Hex $digits"
}
filled="   Hex $(printf 'ff%.0s' $(seq 32))"
lowRow0="   Lo  000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
printf '\x5a\xa5\x3c' >"$work/img.rom"
head -c 8189 /dev/zero >>"$work/img.rom"

startEditor 80 25
waitForStart
# keys  row  expected text of the row  cursor afterwards (0-based)
while IFS='|' read -r keyNames rowNumber text cursor; do
    [ -n "$keyNames" ] || continue
    eval "expected=\"$text\""
    # shellcheck disable=SC2086
    keys $keyNames
    waitForRow "$rowNumber" "$expected"
    waitForCursor "$cursor"
done <<'TABLE'
+|9|$(hexRow 01)|7 9
Right Down +|9|$(hexRow 0102)|9 10
Left u|9|$(hexRow 01)|9 10
U|9|$(hexRow 00)|7 9
w|9|$(hexRow 01)|7 9
Down Down +|9|$(hexRow 05)|7 11
W -|9|$(hexRow 01)|7 11
U|9|$(hexRow 05)|7 11
F 0 Enter 1 f f f Enter f f Enter J|9|$filled|7 9
End U|9|$(hexRow 05)|7 9
End|19|   Lo  e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff|7 9
Home End W|19|$lowRow0|7 9
End|9|$filled|7 9
Home L DC DC DC DC DC DC DC DC DC DC DC DC i m g . r o m Enter J|9|$(hexRow 5aa53c)|7 9
U|9|$filled|7 9
TABLE
# The undone Load gave back the file name from before it...
keys s
waitFor "Filename zum SCHREIBEN ? ZEKROxx.ROM"
keys Enter N
waitForRow 5 ""
# ...and the redone one its own.
keys W
waitForRow 9 "$(hexRow 5aa53c)"
keys s
waitFor "Filename zum SCHREIBEN ? img.rom"
keys Enter N
waitForRow 5 ""
# After the Load undone again the edits before it count as not saved.
keys U
waitForRow 9 "$filled"
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
expectEqual "status" "$(waitForExit)" 0
checkRestored "undo and redo"
stopServer

# A save after a Load: the Load's own state, redone, no longer matches the
# file, which holds the edit made after it.
startEditor 80 25
waitForStart
keys L DC DC DC DC DC DC DC DC DC DC DC DC i m g . r o m Enter J
waitForRow 9 "$(hexRow 5aa53c)"
keys Right Down +
waitForRow 9 "$(hexRow 5aa73c)"
keys s Enter J
waitFor "Bytes geschrieben..."
keys U U
waitForRow 9 "$(hexRow 00)"
keys W
waitForRow 9 "$(hexRow 5aa53c)"
keys q J
waitFor "Abspeichern (J/N) ?"
keys N
expectEqual "status after a save" "$(waitForExit)" 0
finish
