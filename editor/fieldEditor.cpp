/*
 * Edits a string in place on the console: each round draws the text, reads one key and lets it
 * change the text or the cursor offset, until a key ends the field. Ordinary and extended keys
 * take separate paths, and both leave their result in editorState.lastKey, from which the loop
 * decides whether to stop. The insert mode also lives in editorState, so it carries over from one
 * field to the next. Ctrl-C leaves by another way, the aborted flag, which is tested before the
 * ending keys.
 */
#include "editor/fieldEditor.h"

#include "editor/console.h"
#include "editor/editorState.h"
#include "editor/keyCodes.h"
#include "editor/screenKit.h"

namespace vikoran::editor {

namespace {

constexpr std::uint8_t otherKey = 1;  // what lastKey records for an ordinary key

constexpr int abortRow = 25;
constexpr int abortQuestionColumn = 20;

// One field being edited; it lives only for one call of editField.
struct Field {
    std::string &text;
    int width;
    int originColumn;
    int originRow;
    // Cursor position from 0 to width - 1. It may lie beyond the text's end, since stepRight looks
    // at the width and not at the length.
    int offset;
};

// A wide field wraps like console output does, so its cells are found the same way.
void moveToCell(const Field &field, int offset) {
    // Counts cells from 0 at the left edge of the origin row. With 80 columns, origin column 70
    // and offset 15 give cell 84: one row down, column 5.
    const int cell = field.originColumn - 1 + offset;
    int row = field.originRow + cell / screenColumns;
    if (row > screenRows) row = screenRows;
    moveCursor(cell % screenColumns + 1, row);
}

int length(const Field &field) { return static_cast<int>(field.text.size()); }

bool atOrBeyondEnd(const Field &field) { return field.offset >= length(field); }

void stepRight(Field &field) {
    if (field.offset < field.width - 1) ++field.offset;
}

// After the text got shorter, the cell of its old last character is blanked.
void blankOldLastCell(const Field &field, int oldLength) {
    // drawText writes just the present text, so without this blank the old last character would
    // stay on the screen.
    if (oldLength < 1) return;
    moveToCell(field, oldLength - 1);
    writeChar(' ');
}

void drawText(const Field &field) {
    moveToCell(field, 0);
    writeText(field.text);
}

void backspace(Field &field) {
    if (field.offset < 1) return;
    const int oldLength = length(field);
    --field.offset;
    // With "abc" and offset 3 the step left comes first, then "c" goes. Farther beyond the end
    // only the cursor moves; the cell blanked below is drawn again in the next round.
    if (!atOrBeyondEnd(field)) field.text.erase(static_cast<std::size_t>(field.offset), 1);
    blankOldLastCell(field, oldLength);
}

void deleteAtCursor(Field &field) {
    if (field.text.empty()) return;
    const int oldLength = length(field);
    if (!atOrBeyondEnd(field)) field.text.erase(static_cast<std::size_t>(field.offset), 1);
    blankOldLastCell(field, oldLength);
}

void putAtCursor(Field &field, std::uint8_t code) {
    const char c = static_cast<char>(code);
    // Beyond the end the character joins the text right after its last one; no blanks fill the
    // gap.
    if (atOrBeyondEnd(field))
        field.text.push_back(c);
    else
        field.text.insert(field.text.begin() + field.offset, c);
}

void typeCharacter(Field &field, std::uint8_t code) {
    if (editorState.insertMode) {
        if (length(field) >= field.width) return;  // a full field takes nothing more
    } else {
        // No length test is needed here: a character is either replaced, or appended while the
        // length is at most offset, which is below width. A field of width 0 would break that, so
        // it is turned away.
        if (field.width < 1) return;
        if (!atOrBeyondEnd(field)) field.text.erase(static_cast<std::size_t>(field.offset), 1);
    }
    putAtCursor(field, code);
    stepRight(field);
}

// Ctrl-C: the one way out of the whole program from inside a field. J
// marks the run as aborted; the field and its callers then return at once.
void abortQuestion() {
    const int column = cursorColumn();
    const int row = cursorRow();
    highlightColours();
    moveCursor(1, abortRow);
    writeRight(editorState.lastKey, 3);
    normalColours();
    moveCursor(abortQuestionColumn, abortRow);
    warningBeep();
    writeText(">> PROGRAMM ABBRECHEN (J) ? ");
    highlightColours();
    const std::uint8_t answer = readKey();
    moveCursor(1, abortRow);
    clearToEol();
    moveCursor(column, row);
    if (answer == codeJ) {
        editorState.aborted = true;
        return;
    }
    normalColours();
    // Ctrl-C itself records nothing in lastKey. An Esc or arrow left there by an earlier field
    // would otherwise end this one after the question.
    editorState.lastKey = otherKey;
}

void ordinaryKey(Field &field, std::uint8_t code) {
    if (code == codeCtrlC) {
        abortQuestion();
        return;
    }
    // The character itself is not recorded, because it could pass for a scan code in endsField: on
    // a PC keyboard 'H' and the up arrow are both 72. Enter is recorded as otherKey too, so
    // endsField tests it by its code.
    editorState.lastKey = code == codeEscape ? codeEscape : otherKey;
    if (code == codeBackspace)
        backspace(field);
    else if (code >= ' ')
        typeCharacter(field, code);
}

void extendedKey(Field &field) {
    // An extended key arrives as two codes; the second one tells which key it was.
    editorState.lastKey = readKey();
    switch (editorState.lastKey) {
    case scanRight: stepRight(field); break;
    case scanLeft:
        if (field.offset >= 1) --field.offset;
        break;
    case scanHome: field.offset = 0; break;
    case scanEnd:
        // Goes just behind the last character, or onto the last cell when the field is full: in
        // width 12, length 5 gives 5 and length 12 gives 11.
        field.offset = length(field) < field.width ? length(field) : field.width - 1;
        break;
    case scanInsert: editorState.insertMode = !editorState.insertMode; break;
    case scanDelete: deleteAtCursor(field); break;
    default: break;
    }
}

bool endsField(std::uint8_t code) {
    const EditorState &s = editorState;
    if (code == codeEnter) return true;
    return s.lastKey == codeEscape || s.lastKey == scanUp || s.lastKey == scanPgUp ||
           s.lastKey == scanDown || s.lastKey == scanPgDn;
}

// The video BIOS's two cursor shapes: a low underline and a tall block.
void setInsertCursor() {
    if (videoMode() == monochromeTextMode)
        setCursorShape(11, 12);
    else
        setCursorShape(6, 7);
}

void setOverwriteCursor() {
    if (videoMode() == monochromeTextMode)
        setCursorShape(1, 12);
    else
        setCursorShape(1, 7);
}

void showCursorShape() {
    if (editorState.insertMode)
        setInsertCursor();
    else
        setOverwriteCursor();
}

}  // namespace

void editField(void (*before)(), std::string &text, std::uint8_t width, void (*after)()) {
    // The origin is taken before `before` runs, but the blanks start where it leaves the cursor,
    // so it must leave the cursor in place.
    Field field{text, width, cursorColumn(), cursorRow(), 0};
    before();
    for (int i = 0; i < field.width; ++i) writeChar(' ');
    // Insert mode relies on the text being no longer than the field.
    if (length(field) > field.width) text.resize(width);
    for (;;) {
        showCursorShape();
        drawText(field);
        moveToCell(field, field.offset);
        const std::uint8_t code = readKey();
        if (code == codeExtended)
            extendedKey(field);
        else
            ordinaryKey(field, code);
        if (editorState.aborted) return;
        // Esc ends the field like Enter and does not bring the old text back; a caller can tell
        // them apart by lastKey.
        if (endsField(code)) break;
    }
    writeLineEnd();
    after();
}

}  // namespace vikoran::editor
