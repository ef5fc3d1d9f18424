// The one-line field on the test device: editing in both modes, the keys
// that end it, the cursor shapes and the Ctrl-C abort question.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "editor/editor.h"
#include "editor/editorState.h"
#include "editor/fieldEditor.h"
#include "editor/screenKit.h"
#include "tests/editor/testDevice.h"

using namespace vikoran;
using namespace vikoran::editor;

namespace {

constexpr std::uint8_t normalAttribute = 0x4F;     // white on red in text mode 3
constexpr std::uint8_t highlightAttribute = 0x1E;  // yellow on blue in text mode 3
constexpr int fieldColumn = 31;
constexpr int fieldRow = 5;

std::string fieldText;
std::uint8_t fieldWidth = 12;

void runField() {
    moveCursor(fieldColumn, fieldRow);
    editField(highlightColours, fieldText, fieldWidth, normalColours);
}

std::string repeated(std::string_view key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += key;
    return keys;
}

class FieldEditor : public ::testing::Test {
protected:
    void SetUp() override {
        startEditorPage();
        fieldWidth = 12;
        fieldText.clear();
    }

    // Runs the field with keys that do not end it; the run stops at the next key read.
    void editWithoutEnding(const std::string &text, const std::string &keys) {
        fieldText = text;
        ASSERT_EQ(runCommand(runField, keys).end, RunEnd::scriptEnded);
    }

    int offset() const { return cursorColumn() - fieldColumn; }
};

// ---- editing ---------------------------------------------------------------

struct EditCase {
    const char *name;
    const char *text;
    std::string keys;
    const char *result;
    int offset;  // the cursor's place in the field afterwards
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EditCase &c, std::ostream *os) { *os << c.name; }

class FieldEdits : public FieldEditor, public ::testing::WithParamInterface<EditCase> {};

TEST_P(FieldEdits, ChangeTextAndCursor) {
    const EditCase &c = GetParam();
    editWithoutEnding(c.text, c.keys);
    EXPECT_EQ(fieldText, c.result) << c.name;
    EXPECT_EQ(offset(), c.offset) << c.name;
    EXPECT_EQ(cursorRow(), fieldRow) << c.name;
    // The screen shows the text in the field, blanks behind it.
    const std::string shown = std::string(c.result) + std::string(12 - std::string(c.result).size(), ' ');
    EXPECT_EQ(screenText(fieldColumn, fieldRow, 12), shown) << c.name;
}

const std::string name = "ZEKROxx.ROM";
const std::string right(keyRight), left(keyLeft), home(keyHome), end(keyEnd), del(keyDelete),
    ins(keyInsert);

INSTANTIATE_TEST_SUITE_P(
    Keys, FieldEdits,
    ::testing::Values(
        EditCase{"end stands behind the text", "ZEKROxx.ROM", end, "ZEKROxx.ROM", 11},
        EditCase{"insert appends up to the width", "ZEKROxx.ROM", end + "A", "ZEKROxx.ROMA", 11},
        EditCase{"full field takes nothing more", "ZEKROxx.ROM", end + "AB" + home + "C", "ZEKROxx.ROMA", 0},
        EditCase{"right stops at the last cell", "ZEKROxx.ROM", repeated(right, 15), "ZEKROxx.ROM", 11},
        EditCase{"end of a full field is its last cell", "ABCDEFGHIJKL", end, "ABCDEFGHIJKL", 11},
        EditCase{"left stops at the first cell", "ab", right + repeated(left, 3), "ab", 0},
        EditCase{"insert before the cursor", "abc", right + "X", "aXbc", 2},
        EditCase{"home goes to the start", "abc", end + home + "X", "Xabc", 1},
        EditCase{"typing beyond the end appends", "ab", repeated(right, 3) + "X", "abX", 4},
        EditCase{"backspace at the start does nothing", "ab", "\b", "ab", 0},
        EditCase{"backspace deletes the last character", "ab", end + "\b", "a", 1},
        EditCase{"backspace inside the text", "abc", right + right + "\b", "ac", 1},
        EditCase{"backspace beyond the end only moves", "ab", repeated(right, 3) + "\b", "ab", 2},
        EditCase{"delete at the cursor", "ab", right + del, "a", 1},
        EditCase{"delete keeps the cursor", "abc", del + del, "c", 0},
        EditCase{"delete beyond the end does nothing", "ab", repeated(right, 4) + del, "ab", 4},
        EditCase{"delete on an empty text", "", del, "", 0},
        EditCase{"overwrite replaces", "abc", ins + "XY", "XYc", 2},
        EditCase{"overwrite at the end appends", "ab", ins + end + "XY", "abXY", 4},
        EditCase{"overwrite on the last cell stays", "ABCDEFGHIJKL", ins + end + "YZ", "ABCDEFGHIJKZ", 11},
        EditCase{"insert back on after overwrite", "abc", ins + "X" + ins + "Y", "XYbc", 2},
        EditCase{"control codes do nothing", "ab", "\x01\x02\x09\x0a\x1a\x1f", "ab", 0},
        EditCase{"other extended keys do nothing", "ab", std::string("\0\x3b", 2) + std::string("\0\x0d", 2), "ab", 0},
        EditCase{"code page characters are typed", "", "\x81\xff\x20", "\x81\xff ", 3}));

TEST_F(FieldEditor, StartsWithBlankHighlightedFieldAndTheTextInIt) {
    editWithoutEnding("ab", "");
    EXPECT_EQ(screenText(fieldColumn, fieldRow, 12), "ab          ");
    for (int column = fieldColumn; column < fieldColumn + 12; ++column)
        EXPECT_EQ(attributeAt(column, fieldRow), highlightAttribute) << column;
    EXPECT_EQ(attributeAt(fieldColumn - 1, fieldRow), normalAttribute);
    EXPECT_EQ(attributeAt(fieldColumn + 12, fieldRow), normalAttribute);
    EXPECT_EQ(offset(), 0);
}

TEST_F(FieldEditor, DeletingBlanksTheOldLastCellOnly) {
    editWithoutEnding("abc", del);
    EXPECT_EQ(screenText(fieldColumn - 1, fieldRow, 14), " bc           ");
    // An empty text has no old last cell: the cell before the field stays as it was.
    editWithoutEnding("", right + "\b");
    EXPECT_EQ(attributeAt(fieldColumn - 1, fieldRow), normalAttribute);
}

TEST_F(FieldEditor, LongerTextIsCutToTheWidth) {
    fieldText = "ZEKROxx.ROM-LONGER";
    ASSERT_EQ(runCommand(runField, "\r").end, RunEnd::returned);
    EXPECT_EQ(fieldText, "ZEKROxx.ROM-");
}

TEST_F(FieldEditor, WidthOneHoldsOneCharacter) {
    fieldWidth = 1;
    editWithoutEnding("", "ab" + right);
    EXPECT_EQ(fieldText, "a");
    EXPECT_EQ(offset(), 0);
    editWithoutEnding("a", ins + "bc");
    EXPECT_EQ(fieldText, "c");
    EXPECT_EQ(offset(), 0);
}

TEST_F(FieldEditor, TrailingBlanksAreKept) {
    fieldText = "ab";
    ASSERT_EQ(runCommand(runField, std::string(keyEnd) + "  \r").end, RunEnd::returned);
    EXPECT_EQ(fieldText, "ab  ");
}

// ---- ending ----------------------------------------------------------------

struct EndCase {
    const char *name;
    std::string keys;
    std::uint8_t lastKey;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }

class FieldEnds : public FieldEditor, public ::testing::WithParamInterface<EndCase> {};

TEST_P(FieldEnds, KeepTheEditsAndLeaveTheCursorBelow) {
    const EndCase &c = GetParam();
    fieldText = "ab";
    ASSERT_EQ(runCommand(runField, "X" + c.keys + "rest").end, RunEnd::returned) << c.name;
    EXPECT_EQ(fieldText, "Xab") << c.name;
    EXPECT_EQ(editorState.lastKey, c.lastKey) << c.name;
    EXPECT_EQ(keysLeft(), 4u) << c.name;
    EXPECT_EQ(cursorColumn(), 1) << c.name;
    EXPECT_EQ(cursorRow(), fieldRow + 1) << c.name;
    EXPECT_EQ(consoleScreen.attribute, normalAttribute) << c.name;  // the after procedure ran
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FieldEnds,
    ::testing::Values(EndCase{"Enter", "\r", 1}, EndCase{"ESC", "\x1b", 27},
                      EndCase{"Up", std::string(keyUp), 72}, EndCase{"PgUp", std::string(keyPgUp), 73},
                      EndCase{"Down", std::string(keyDown), 80}, EndCase{"PgDn", std::string(keyPgDn), 81},
                      EndCase{"extended 27", std::string("\0\x1b", 2), 27}));

TEST_F(FieldEditor, OtherKeysRecordTheirCodeWithoutEnding) {
    editWithoutEnding("ab", std::string(keyRight));
    EXPECT_EQ(editorState.lastKey, 77);
    editWithoutEnding("ab", "x");
    EXPECT_EQ(editorState.lastKey, 1);
}

// ---- cursor shapes -----------------------------------------------------------

struct ShapeCase {
    int videoMode;
    bool insert;
    int first, last;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ShapeCase &c, std::ostream *os) { *os << "mode " << c.videoMode << (c.insert ? " insert" : " overwrite"); }

class CursorShapes : public FieldEditor, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(CursorShapes, FollowModeAndVideoMode) {
    const ShapeCase &c = GetParam();
    setTestVideoMode(c.videoMode);
    editorState.insertMode = c.insert;
    editWithoutEnding("ab", "");
    EXPECT_EQ(consoleScreen.cursorFirst, c.first);
    EXPECT_EQ(consoleScreen.cursorLast, c.last);
}

INSTANTIATE_TEST_SUITE_P(Modes, CursorShapes,
                         ::testing::Values(ShapeCase{3, true, 6, 7}, ShapeCase{3, false, 1, 7},
                                           ShapeCase{7, true, 11, 12}, ShapeCase{7, false, 1, 12},
                                           ShapeCase{2, true, 6, 7}, ShapeCase{2, false, 1, 7}));

TEST_F(FieldEditor, InsertKeyChangesTheShapeAtTheNextKeyAndLastsIntoTheNextField) {
    editWithoutEnding("ab", ins);
    EXPECT_FALSE(editorState.insertMode);
    EXPECT_EQ(consoleScreen.cursorFirst, 1);
    fieldText = "ab";
    ASSERT_EQ(runCommand(runField, "\r").end, RunEnd::returned);
    // The block cursor stays after the field has ended.
    EXPECT_EQ(consoleScreen.cursorFirst, 1);
    EXPECT_EQ(consoleScreen.cursorLast, 7);
    editWithoutEnding("ab", "X");
    EXPECT_EQ(fieldText, "Xb");
}

// ---- the abort question --------------------------------------------------------

const std::string abortQuestion = ">> PROGRAMM ABBRECHEN (J) ? ";

TEST_F(FieldEditor, CtrlCAsksOnTheBottomRowWithTheLastKeyRecorded) {
    editorState.lastKey = 42;
    editWithoutEnding("ab", "\x03");
    EXPECT_EQ(screenText(1, 25, 3), " 42");
    for (int column = 1; column <= 3; ++column) EXPECT_EQ(attributeAt(column, 25), highlightAttribute);
    EXPECT_EQ(screenText(20, 25, static_cast<int>(abortQuestion.size())), abortQuestion);
    EXPECT_EQ(attributeAt(20, 25), normalAttribute);
    EXPECT_EQ(consoleScreen.attribute, highlightAttribute);  // selected while the answer is read
    EXPECT_EQ(tonePieces().size(), 2u);
}

// J marks the run as aborted and leaves the field as it stands: no line
// end, the field's closing colours never set, the name not taken.
TEST_F(FieldEditor, UpperCaseJAbortsTheRunAndReturnsAtOnce) {
    fieldText = "ab";
    const RunOutcome run = runCommand(runField, std::string(keyEnd) + "x\x03J");
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_TRUE(editorState.aborted);
    EXPECT_EQ(fieldText, "abx");
    EXPECT_EQ(cursorRow(), fieldRow);
    EXPECT_EQ(offset(), 3);
    EXPECT_EQ(consoleScreen.attribute, highlightAttribute);
    EXPECT_EQ(rowText(25), std::string(80, ' '));
}

struct DeclineCase {
    const char *name;
    std::string answer;
    const char *result;
    int offset;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DeclineCase &c, std::ostream *os) { *os << c.name; }

class AbortDeclined : public FieldEditor, public ::testing::WithParamInterface<DeclineCase> {};

TEST_P(AbortDeclined, GoesOnEditingInTheNormalColours) {
    const DeclineCase &c = GetParam();
    editWithoutEnding("ab", right + "\x03" + c.answer);
    EXPECT_EQ(fieldText, c.result) << c.name;
    EXPECT_EQ(editorState.lastKey, 1) << c.name;
    // The bottom row is cleared in the highlight colours.
    EXPECT_EQ(rowText(25), std::string(80, ' ')) << c.name;
    EXPECT_EQ(attributeAt(1, 25), highlightAttribute) << c.name;
    EXPECT_EQ(attributeAt(80, 25), highlightAttribute) << c.name;
    // From now on the text is drawn in the normal colours, the rest of the field keeps its own.
    const int length = static_cast<int>(std::string(c.result).size());
    for (int column = fieldColumn; column < fieldColumn + 12; ++column)
        EXPECT_EQ(attributeAt(column, fieldRow), column < fieldColumn + length ? normalAttribute : highlightAttribute)
            << c.name << " column " << column;
    EXPECT_EQ(offset(), c.offset) << c.name;
    EXPECT_EQ(cursorRow(), fieldRow) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AbortDeclined,
    ::testing::Values(DeclineCase{"lower case j", "j", "ab", 1}, DeclineCase{"N", "N", "ab", 1},
                      // The extended key's second code is read by the field as a typed character.
                      DeclineCase{"Right", std::string(keyRight), "aMb", 2}));

TEST(FieldEditorInTheEditor, AbortFromTheLoadPromptSkipsTheFarewell) {
    const RunOutcome run = runEditorScript("L\x03J");
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(screenText(20, 25, static_cast<int>(abortQuestion.size())), std::string(abortQuestion.size(), ' '));
    EXPECT_EQ(rowText(21).find("Tschuess"), std::string::npos);
}

// On the way out: Q, J, the save question answered J, and the abort in the
// name field. The question stays on the screen, nothing is saved, and the
// run ends without the farewell.
TEST(FieldEditorInTheEditor, AbortFromTheSaveOnTheWayOutEndsWhereItStands) {
    const RunOutcome run = runEditorScript("+QJJ\x03J");
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(screenText(8, 23, 20), "Abspeichern (J/N) ? ");
    EXPECT_EQ(screenText(20, 25, static_cast<int>(abortQuestion.size())), std::string(abortQuestion.size(), ' '));
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(row).find("Tschuess"), std::string::npos) << row;
    EXPECT_TRUE(editorState.modified);
    EXPECT_FALSE(editorState.saved);
}

}  // namespace
