# Keys as a terminal sends them: cursor and paging keys, F7 and Delete,
# Backspace as 127 and as 8, typed umlauts, ESC. Also with a terminal
# description that names other sequences for some of the keys.
. "$(dirname "$0")/lib.sh"

for term in tmux-256color xterm-256color; do
startEditor 80 25 TERM=$term
waitForStart
# key(s)  row  expected text of the row  cursor afterwards
while IFS='|' read -r keyNames rowNumber text cursor; do
    # shellcheck disable=SC2086
    keys $keyNames
    waitForRow "$rowNumber" "$text"
    waitForCursor "$cursor"
done <<'TABLE'
Right Down|11|       . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .|9 10
F7|19|   Lo  000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f|7 9
Right PPage|19|   Lo  202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f|7 9
Right DC|19|   Lo  202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f|7 9
End|18|   Hi  1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f|7 9
NPage|19|   Lo  c0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf|7 9
Home|18|   Hi  0000000000000000000000000000000000000000000000000000000000000000|7 9
TABLE

# The load field: insert "ab", take both back with the two Backspace codes,
# type an umlaut and end the field with ESC.
keys l
waitFor "Filename zum LESEN ? ZEKROxx.ROM"
keys a b BSpace C-h ü Escape
waitFor "FILE EINLESEN VON üZEKROxx.ROM :  Sicher (J/N) ?"
keys N q J
expectEqual "$term: status" "$(waitForExit)" 0
stopServer
done
finish
