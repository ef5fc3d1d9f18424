# Pixel edits: the column byte, its pixel cells and the cursor, which stays.
. "$(dirname "$0")/lib.sh"

startEditor 80 25
waitForStart
keys Right +
waitForRow 9 "   Hex 0001000000000000000000000000000000000000000000000000000000000000"
expectEqual "lit pixel" "$(row 10 | sed 's/ *$//')" \
    "       . ▀ . . . . . . . . . . . . . . . . . . . . . . . . . . . . . ."
expectEqual "cursor stays" "$(cursorAt)" "9 9"
keys Down +
waitForRow 9 "   Hex 0003000000000000000000000000000000000000000000000000000000000000"
expectEqual "second pixel" "$(row 11 | sed 's/ *$//')" \
    "       . ▀ . . . . . . . . . . . . . . . . . . . . . . . . . . . . . ."
keys -- -
waitForRow 9 "   Hex 0001000000000000000000000000000000000000000000000000000000000000"
expectEqual "cleared pixel" "$(row 11 | sed 's/ *$//')" \
    "       . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . ."
expectEqual "cursor after clearing" "$(cursorAt)" "9 10"
# The right edge holds the cursor on the page; keys typed far ahead are kept.
keys Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right \
    Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right +
waitForRow 9 "   Hex 0001000000000000000000000000000000000000000000000000000000000002"
expectEqual "cursor on the last column" "$(cursorAt)" "69 10"
finish
