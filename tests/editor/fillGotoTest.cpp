// Fill and Goto on the test device: the prompts and their rows, the answers
// that are taken or asked again, and what ends up in the image and the state.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editorState.h"
#include "editor/fillGoto.h"
#include "tests/editor/testDevice.h"

using namespace vikoran;
using namespace vikoran::editor;

namespace {

constexpr std::uint8_t normalAttribute = 0x4F;  // white on red in text mode 3

// The tests use size() of these texts as a number of screen columns, so each needs one byte per
// cell. Ü takes two bytes in UTF-8 and one in code page 437, hence the conversion; gotoPrompt is
// plain ASCII and needs none.
const std::string startPrompt = cp437Text("FÜLLEN: Anfangsadresse Hi-Lo ($0 - $1fff) ? ");
const std::string bytePrompt = cp437Text("FÜLLEN: Füllen mit             ($0 - $ff) ? ");
const std::string gotoPrompt = "GEHE ZU: Adresse Hi-Lo ($0 - $1fff) ? ";
const std::string gotoError = "ADRESSE falsch... (bitte nur $0 - $1fe0) !!! ";

// start is passed as four lower-case hex digits without the $, the way the prompt shows the
// address that was taken: the answer 10 gives "0010", the clamped answer 2000 gives "1fff".
std::string endPrompt(const std::string &start) {
    return cp437Text("FÜLLEN: Endadresse  Hi-Lo ($") + start + " - $1fff) ? ";
}

// The text of a row from column 8 on, blanks at the end dropped.
std::string commandRow(int row) {
    // 73 cells reach from column 8 to column 80, the end of the row.
    std::string text = screenText(8, row, 73);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so erase takes the
    // whole text and the result is empty. rowEmptyFrom8 depends on this.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool rowEmptyFrom8(int row) { return commandRow(row).empty(); }

// Row holds exactly this text from column 8 on, blanks after it.
::testing::AssertionResult rowFrom8Is(int row, const std::string &text) {
    const std::string shown = screenText(8, row, 73);
    // Padding to all 73 cells makes leftovers of an earlier, longer text fail the comparison. The
    // text must not be longer than 73, or the unsigned subtraction wraps.
    const std::string wanted = text + std::string(73 - text.size(), ' ');
    if (shown == wanted) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << row << " shows \"" << shown << "\"";
}

// Each test starts from a freshly set up page. The tests rely on its image of zeros, its pageStart
// of 0 and its cleared modified flag, and set whatever else they need themselves.
class FillGoto : public ::testing::Test {
protected:
    void SetUp() override { startEditorPage(); }
};

// ---- answers -------------------------------------------------------------

std::uint32_t answerValue;
bool answerValid;
// runCommand gets a plain function without arguments here, so the result of askHex travels back to
// the test through the two variables above.
void readAnswer() { answerValid = askHex(answerValue); }

// value is compared just when valid is true; the 0 in the refused cases has no meaning.
struct AnswerCase {
    const char *typed;
    bool valid;
    std::uint32_t value;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AnswerCase &c, std::ostream *os) { *os << '"' << c.typed << '"'; }

class HexAnswers : public FillGoto, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(HexAnswers, AreHexNumbersOfAtMost32Bits) {
    const AnswerCase &c = GetParam();
    // A value that no case expects, so that a valid answer which was not stored cannot pass by
    // chance, not even the answer 0.
    answerValue = 0xdeadbeef;
    moveCursor(8, 5);
    ASSERT_EQ(runCommand(readAnswer, std::string(c.typed) + "\r").end, RunEnd::returned);
    EXPECT_EQ(answerValid, c.valid) << '"' << c.typed << '"';
    if (c.valid) {
        EXPECT_EQ(answerValue, c.value) << '"' << c.typed << '"';
    }
    // The answer stays echoed on its row, and the cursor goes to the next row.
    EXPECT_EQ(screenText(8, 5, static_cast<int>(std::strlen(c.typed))), c.typed);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 6);
}

// The limit is the value, not the number of digits: sixteen characters with eight leading zeros
// still fit into 32 bits, while 100000000 is one more than ffffffff and is refused. Blanks, signs
// and the prefixes $ and 0x are refused too, as is a byte above 7f, which is negative where char
// is signed.
INSTANTIATE_TEST_SUITE_P(
    Typed, HexAnswers,
    ::testing::Values(AnswerCase{"0", true, 0}, AnswerCase{"FF", true, 255}, AnswerCase{"ff", true, 255},
                      AnswerCase{"0ff", true, 255}, AnswerCase{"aBcD", true, 0xabcd},
                      AnswerCase{"0000000010", true, 16}, AnswerCase{"ffffffff", true, 0xffffffff},
                      AnswerCase{"00000000ffffffff", true, 0xffffffff},
                      AnswerCase{"100000000", false, 0}, AnswerCase{"123456789", false, 0},
                      AnswerCase{"", false, 0}, AnswerCase{" 1", false, 0}, AnswerCase{"1 ", false, 0},
                      AnswerCase{"1 2", false, 0}, AnswerCase{"$1", false, 0}, AnswerCase{"-1", false, 0},
                      AnswerCase{"+1", false, 0}, AnswerCase{"g", false, 0}, AnswerCase{"0x10", false, 0},
                      AnswerCase{"\x81", false, 0}));

TEST_F(FillGoto, BackspaceRemovesTypedDigits) {
    // The backspace takes back the x, so the 3 follows 12 and the answer is 123.
    ASSERT_EQ(runCommand(readAnswer, "12x\b3\r").end, RunEnd::returned);
    EXPECT_TRUE(answerValid);
    EXPECT_EQ(answerValue, 0x123u);
}

// ---- Fill ----------------------------------------------------------------

TEST_F(FillGoto, FillPromptsStandOnRowsFiveToSevenInNormalColours) {
    // Two answers for three questions: the script runs out while Fill waits for the byte, which
    // leaves the prompts on the screen to be looked at.
    ASSERT_EQ(runCommand(fillCommand, "10\r20\r").end, RunEnd::scriptEnded);
    EXPECT_TRUE(rowFrom8Is(5, startPrompt + "10"));
    EXPECT_TRUE(rowFrom8Is(6, endPrompt("0010") + "20"));
    EXPECT_TRUE(rowFrom8Is(7, bytePrompt));
    // Columns count from 1, so a text of n cells that starts in column 8 leaves the cursor in
    // column 8 + n.
    EXPECT_EQ(cursorColumn(), 8 + static_cast<int>(bytePrompt.size()));
    EXPECT_EQ(cursorRow(), 7);
    for (int column = 8; column < 8 + static_cast<int>(bytePrompt.size()); ++column)
        EXPECT_EQ(attributeAt(column, 7), normalAttribute) << column;
}

TEST_F(FillGoto, FillOfTheWholeImageAfterYes) {
    ASSERT_EQ(runCommand(fillCommand, "0\r1fff\rff\r").end, RunEnd::scriptEnded);
    // The three prompt rows are cleared before the question on row 5.
    EXPECT_TRUE(rowFrom8Is(5, cp437Text("FÜLLEN von $0000 bis $1fff mit $ff :  Sicher (J/N) ? ")));
    EXPECT_TRUE(rowEmptyFrom8(6));
    EXPECT_TRUE(rowEmptyFrom8(7));

    // The first run stopped at the question, so this one gives all the answers again and adds the
    // J.
    ASSERT_EQ(runCommand(fillCommand, "0\r1fff\rff\rJ").end, RunEnd::returned);
    for (std::size_t a = 0; a < imageSize; ++a) ASSERT_EQ(editorState.imageBuffer[a], 0xff) << a;
    for (int row = 5; row <= 7; ++row) EXPECT_TRUE(rowEmptyFrom8(row)) << row;
    // A fill is a change that has not been saved.
    EXPECT_TRUE(editorState.modified);
    EXPECT_FALSE(editorState.saved);
}

TEST_F(FillGoto, NoAtTheQuestionChangesNothing) {
    // saved starts out true, because a Fill that goes through clears it; a refused one must leave
    // both flags as they were.
    editorState.saved = true;
    ASSERT_EQ(runCommand(fillCommand, "0\r1fff\rff\rN").end, RunEnd::returned);
    for (std::size_t a = 0; a < imageSize; ++a) ASSERT_EQ(editorState.imageBuffer[a], 0) << a;
    EXPECT_FALSE(editorState.modified);
    EXPECT_TRUE(editorState.saved);
    for (int row = 5; row <= 7; ++row) EXPECT_TRUE(rowEmptyFrom8(row)) << row;
}

struct FillCase {
    const char *name;
    const char *keys;        // answers up to and including the J
    // The range as it is after clamping, both ends included, not as it was typed.
    std::uint16_t start, end;
    std::uint8_t byte;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FillCase &c, std::ostream *os) { *os << c.name; }

class FillRanges : public FillGoto, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillRanges, FillExactlyTheRange) {
    const FillCase &c = GetParam();
    // No case fills with 5a, so a byte written outside the range shows up at once, and so does one
    // left out inside it.
    std::memset(editorState.imageBuffer, 0x5a, imageSize);
    ASSERT_EQ(runCommand(fillCommand, c.keys).end, RunEnd::returned) << c.name;
    EXPECT_EQ(editorState.fillStart, c.start) << c.name;
    EXPECT_EQ(editorState.fillEnd, c.end) << c.name;
    EXPECT_EQ(editorState.fillByte, c.byte) << c.name;
    for (std::size_t a = 0; a < imageSize; ++a) {
        const bool inside = a >= c.start && a <= c.end;
        ASSERT_EQ(editorState.imageBuffer[a], inside ? c.byte : 0x5a) << c.name << " at " << a;
    }
    // Each question must use up exactly its own keys. One repeat too many or too few would shift
    // the later answers or leave keys behind.
    EXPECT_EQ(keysLeft(), 0u) << c.name;
}

// Numbers above the image are clamped as 32-bit values: 10000 becomes 1fff, whereas cutting it to
// 16 bits would give 0. In the case of invalid answers the start refuses an empty line, " x" and
// "$0" and takes 3, the end refuses "-4" and " 4" and takes 4, the byte refuses "g" and an empty
// line and takes 09, and a small j confirms. In the last case x, y, Enter and ESC pass without
// effect until the J.
INSTANTIATE_TEST_SUITE_P(
    Answers, FillRanges,
    ::testing::Values(
        FillCase{"one byte", "100\r100\r7\rJ", 0x100, 0x100, 7},
        FillCase{"end below start asked again", "100\rff\r101\r7\rJ", 0x100, 0x101, 7},
        FillCase{"start above the image clamped", "2000\r1fff\r1\rJ", 0x1fff, 0x1fff, 1},
        FillCase{"start far above clamped", "10000\r1fff\r1\rJ", 0x1fff, 0x1fff, 1},
        FillCase{"end above the image clamped", "1ff0\rffffffff\r2\rJ", 0x1ff0, 0x1fff, 2},
        FillCase{"byte above ff asked again", "0\r0\r100\r0ff\rJ", 0, 0, 0xff},
        FillCase{"invalid answers asked again", "\r x\r$0\r3\r-4\r 4\r4\rg\r\r09\rj", 3, 4, 9},
        FillCase{"upper and lower case digits", "1A\r1b\rFf\rJ", 0x1a, 0x1b, 0xff},
        FillCase{"question waits for J or N", "0\r1\r2\rxy\r\x1bJ", 0, 1, 2}));

TEST_F(FillGoto, ClampedStartIsShownInTheEndPromptAndLowerEndsAreAskedAgain) {
    // 2000 is clamped to 1fff, so 1ffe lies below the start and is refused. Row 5 keeps the 2000
    // as typed; the clamped value appears first in the end prompt.
    ASSERT_EQ(runCommand(fillCommand, "2000\r1ffe\r").end, RunEnd::scriptEnded);
    EXPECT_EQ(editorState.fillStart, 0x1fff);
    // The end question was asked again: its row holds the prompt and no answer.
    EXPECT_TRUE(rowFrom8Is(6, endPrompt("1fff")));
    EXPECT_EQ(cursorRow(), 6);
    EXPECT_TRUE(rowEmptyFrom8(7));
    EXPECT_TRUE(rowFrom8Is(5, startPrompt + "2000"));
}

TEST_F(FillGoto, WrongAnswersAreAskedAgainSilently) {
    // Unlike an address that Goto refuses, a wrong answer here brings neither a tone nor a pause,
    // just the empty prompt again.
    ASSERT_EQ(runCommand(fillCommand, "x\r").end, RunEnd::scriptEnded);
    EXPECT_TRUE(rowFrom8Is(5, startPrompt));
    EXPECT_TRUE(testDevice.sounds.empty());
    EXPECT_TRUE(testDevice.waits.empty());
}

TEST_F(FillGoto, QuestionBeepsOnce) {
    ASSERT_EQ(runCommand(fillCommand, "0\r0\r0\rJ").end, RunEnd::returned);
    std::vector<TonePiece> tones = tonePieces();
    // One beep consists of two tones, 1200 and then 800 hertz. Two pieces in all mean that the
    // three prompts before the question are silent.
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].hertz, 1200u);
    EXPECT_EQ(tones[1].hertz, 800u);
}

// ---- Goto ----------------------------------------------------------------

struct GotoCase {
    const char *keys;
    std::uint16_t pageStart;
    unsigned errors;  // addresses refused with the message
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GotoCase &c, std::ostream *os) { for (const char *k = c.keys; *k; ++k) *os << (*k == '\r' ? std::string("<Enter>") : std::string(1, *k)); }

class GotoAnswers : public FillGoto, public ::testing::WithParamInterface<GotoCase> {};

TEST_P(GotoAnswers, SetThePageStart) {
    const GotoCase &c = GetParam();
    // A start that no case expects, so that an address of 0 has to be stored to pass.
    editorState.pageStart = 0x40;
    ASSERT_EQ(runCommand(gotoCommand, c.keys).end, RunEnd::returned) << c.keys;
    EXPECT_EQ(editorState.pageStart, c.pageStart) << c.keys;
    EXPECT_TRUE(rowEmptyFrom8(5));
    // Each refusal: two beeps and a three-second pause.
    EXPECT_EQ(tonePieces().size(), 4 * c.errors) << c.keys;
    std::uint64_t waitedUs = 0;
    for (const WaitRecord &w : testDevice.waits) waitedUs += w.lengthUs;
    // Per refusal 3000 ms of pause and 50 ms for each of the two beeps, in microseconds: 3100000
    // for one, 6200000 for two.
    EXPECT_EQ(waitedUs, (3000u + 2 * 50u) * 1000u * c.errors) << c.keys;
}

// 1fe0 is the last page start taken, for its 32 bytes end exactly at 1fff; 1fe1 would reach one
// byte past the image. Answers that are not hex numbers are asked again without the message, so
// they add nothing to errors.
INSTANTIATE_TEST_SUITE_P(
    Answers, GotoAnswers,
    ::testing::Values(GotoCase{"0\r", 0, 0}, GotoCase{"105\r", 0x105, 0}, GotoCase{"1fe0\r", 0x1fe0, 0},
                      GotoCase{"1FE0\r", 0x1fe0, 0}, GotoCase{"0001fe0\r", 0x1fe0, 0},
                      GotoCase{"1fe1\r0\r", 0, 1}, GotoCase{"10000\r1fff\r7\r", 7, 2},
                      GotoCase{"\r \rx\r-1\r20\r", 0x20, 0}, GotoCase{"ffffffff\r1\r", 1, 1}));

TEST_F(FillGoto, GotoPromptOnRowFive) {
    ASSERT_EQ(runCommand(gotoCommand, "").end, RunEnd::scriptEnded);
    EXPECT_TRUE(rowFrom8Is(5, gotoPrompt));
    EXPECT_EQ(cursorColumn(), 8 + static_cast<int>(gotoPrompt.size()));
    EXPECT_EQ(attributeAt(8, 5), normalAttribute);
}

TEST_F(FillGoto, RefusedAddressShowsTheMessageBetweenTwoBeepsForThreeSeconds) {
    // The message is gone from the screen when the run ends, so it has to be found among the
    // recorded screens.
    testDevice.recordSnapshots = true;
    ASSERT_EQ(runCommand(gotoCommand, "1fe1\r").end, RunEnd::scriptEnded);
    EXPECT_EQ(editorState.pageStart, 0);
    // The pause of three seconds comes after the second beep.
    ASSERT_FALSE(testDevice.waits.empty());
    EXPECT_EQ(testDevice.waits.back().lengthUs, 3000u * 1000);
    std::vector<TonePiece> tones = tonePieces();
    ASSERT_EQ(tones.size(), 4u);
    // tones[2] and tones[3] are the second beep; its end may touch the start of the long pause but
    // not overlap it.
    EXPECT_LE(tones[3].startUs + tones[3].lengthUs, testDevice.waits.back().startUs);
    bool shown = false;
    for (const Snapshot &s : testDevice.snapshots)
        if (rowTextOf(s.screen, 5).substr(7) == gotoError + std::string(80 - 7 - gotoError.size(), ' ')) shown = true;
    EXPECT_TRUE(shown);
    // Then the question is asked again on a cleared row.
    EXPECT_TRUE(rowFrom8Is(5, gotoPrompt));
}

// ---- the whole editor ------------------------------------------------------

TEST(FillGotoInTheEditor, GotoShowsTheUnalignedPageWithTheCursorOnItsFirstPixel) {
    ASSERT_EQ(runEditorScript("G105\r").end, RunEnd::scriptEnded);
    EXPECT_EQ(editorState.pageStart, 0x105);
    // The address of each of the 32 bytes stands in two digits above two: for the first, 105, "01"
    // on row 18 and "05" on row 19, and the next byte two columns further right.
    for (int k = 0; k < 32; ++k) {
        const unsigned a = 0x105 + k;
        char hi[8], lo[8];
        std::snprintf(hi, sizeof hi, "%02x", (a >> 8) & 0xff);
        std::snprintf(lo, sizeof lo, "%02x", a & 0xff);
        EXPECT_EQ(screenText(8 + 2 * k, 18, 2), hi) << k;
        EXPECT_EQ(screenText(8 + 2 * k, 19, 2), lo) << k;
    }
    EXPECT_EQ(cursorColumn(), 8);
    EXPECT_EQ(cursorRow(), 10);
}

TEST(FillGotoInTheEditor, FillIsShownOnThePageAndQuittingAsksToSave) {
    // J confirms the Fill, Q asks to quit and the second J says yes. As the image has changed, the
    // question about saving follows, and the script ends there.
    ASSERT_EQ(runEditorScript("F0\r1fff\rff\rJQJ").end, RunEnd::scriptEnded);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(screenText(8 + 2 * k, 9, 2), "ff") << k;
        // 223 is the upper half block of code page 437, here a set pixel. Rows 10 and 17 are the
        // first and the last pixel row of a byte.
        EXPECT_EQ(codeAt(8 + 2 * k, 10), 223) << k;
        EXPECT_EQ(codeAt(8 + 2 * k, 17), 223) << k;
    }
    EXPECT_EQ(screenText(8, 23, 20), "Abspeichern (J/N) ? ");
}

TEST(FillGotoInTheEditor, DeclinedFillLeavesNothingToSave) {
    // The same keys as above, but with N for the Fill: now J after Q ends the editor with status
    // 0, without a question about saving.
    const RunOutcome run = runEditorScript("F0\r1fff\rff\rNQJ");
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(editorState.modified);
}

}  // namespace
