/*
 * Runs the screen helpers, hex formatters, sounds and yes/no question on the scripted device and
 * reads back what they leave: codes, attributes, cursor, tone log and virtual clock. The fixture
 * resets device and console before each test, so video mode 3, an empty script and empty logs are
 * the starting point. Loops reset again where one case would leave text or keys to the next. The
 * open question can only be seen in a snapshot, because its row is cleared once it is answered.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/console.h"
#include "editor/screenKit.h"
#include "tests/editor/testDevice.h"

using namespace vikoran;
using namespace vikoran::editor;

namespace {

class ScreenKitTest : public ::testing::Test {
protected:
    void SetUp() override { resetTestDevice(); }
};

// The count must not be negative: the cast would make it a huge length and std::string would
// throw.
std::string repeated(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

// Shows which colours are selected by writing an x and reading its attribute. This overwrites
// column 80 of row 1 and moves the cursor, so check those beforehand.
std::uint8_t attributeOfNextWrite() {
    moveCursor(80, 1);
    writeChar('x');
    return attributeAt(80, 1);
}

}  // namespace

TEST_F(ScreenKitTest, ColourRolesFollowTheVideoModeAtEachSelection) {
    struct Case {
        int mode;
        std::uint8_t normal, highlight;
    } cases[] = {{3, 0x4F, 0x1E}, {7, 0x70, 0x0F}, {2, 0x70, 0x0F}, {0, 0x70, 0x0F}};
    for (const Case &c : cases) {
        // There is no reset between the modes, so a helper that remembered the first mode would
        // fail at mode 7.
        setTestVideoMode(c.mode);
        normalColours();
        EXPECT_EQ(attributeOfNextWrite(), c.normal) << "mode " << c.mode;
        highlightColours();
        EXPECT_EQ(attributeOfNextWrite(), c.highlight) << "mode " << c.mode;
    }
}

TEST_F(ScreenKitTest, MenuItemEmphasisesTheFirstNonBlank) {
    struct Case {
        std::string text;
        int emphasised;  // offset of the emphasised character, -1 for none
    } cases[] = {
        {"  Lesen", 2}, {"Quit", 0}, {"    ", -1}, {"      PgUp", 6}, {" \tx", 1}, {"", -1},
    };
    // Only the space counts as blank: in the case with a tab, the tab at offset 1 is emphasised
    // and not the x.
    for (const Case &c : cases) {
        resetTestDevice();
        highlightColours();
        moveCursor(4, 21);
        menuItem(c.text);
        EXPECT_EQ(screenText(4, 21, static_cast<int>(c.text.size())), c.text);
        EXPECT_EQ(cursorColumn(), 4 + static_cast<int>(c.text.size())) << c.text;
        for (int i = 0; i < static_cast<int>(c.text.size()); ++i)
            EXPECT_EQ(attributeAt(4 + i, 21), i == c.emphasised ? 0x0F : 0x4F) << '"' << c.text << "\" at " << i;
        EXPECT_EQ(attributeOfNextWrite(), 0x4F) << c.text;  // normal colours left selected
    }
}

TEST_F(ScreenKitTest, MenuItemEmphasisIsWhiteOnBlackInMonochromeToo) {
    setTestVideoMode(monochromeTextMode);
    menuItem(" End");
    EXPECT_EQ(attributeAt(1, 1), 0x70);
    EXPECT_EQ(attributeAt(2, 1), 0x0F);
    EXPECT_EQ(attributeAt(3, 1), 0x70);
}

TEST_F(ScreenKitTest, MenuItemWritesAtMost80Characters) {
    menuItem(repeated('m', 90));
    EXPECT_EQ(rowText(1), repeated('m', 80));
    EXPECT_EQ(rowText(2), repeated(' ', 80));
}

TEST_F(ScreenKitTest, BannerCentresTheTextInAFrame) {
    struct Case {
        int length;      // of the text given
        int shown;       // characters of it in the box
        int leftBlanks;  // between the left bar and the text
    } cases[] = {{0, 0, 38}, {1, 1, 38}, {54, 54, 11}, {74, 74, 1}, {75, 75, 1}, {76, 75, 1}, {80, 75, 1}, {120, 75, 1}};
    for (const Case &c : cases) {
        resetTestDevice();
        std::string text;
        for (int i = 0; i < c.length; ++i) text += static_cast<char>('A' + i % 26);
        banner(text);
        const std::string frame = repeated('\xcd', 77);
        // The box takes columns 1 to 79, so each of its rows ends in a blank for column 80.
        EXPECT_EQ(rowText(1), std::string("\xc9") + frame + "\xbb ") << c.length;
        // An odd blank goes to the right: 54 characters leave 23, split into 11 and 12.
        int rightBlanks = 77 - c.shown - c.leftBlanks;
        EXPECT_EQ(rowText(2), std::string("\xba") + repeated(' ', c.leftBlanks) + text.substr(0, static_cast<std::size_t>(c.shown)) +
                                  repeated(' ', rightBlanks) + "\xba ")
            << c.length;
        EXPECT_EQ(rowText(3), "\xc8" + frame + "\xbc ") << c.length;
        EXPECT_EQ(rowText(4), repeated(' ', 80)) << c.length;
        EXPECT_EQ(cursorColumn(), 1);
        EXPECT_EQ(cursorRow(), 5);
    }
}

TEST_F(ScreenKitTest, BannerIsDrawnInNormalColoursAndLeavesHighlight) {
    banner("abc");
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 79; ++column) ASSERT_EQ(attributeAt(column, row), 0x4F) << column << "," << row;
    // Column 80 still has the attribute from the reset. This must be checked before
    // attributeOfNextWrite, which writes to that very cell.
    EXPECT_EQ(attributeAt(80, 1), 0x07);
    EXPECT_EQ(attributeOfNextWrite(), 0x1E);
}

TEST_F(ScreenKitTest, HexIsLowerCaseWithLeadingZeros) {
    struct Case {
        unsigned value;
        const char *two, *four;
    } cases[] = {{0, "00", "0000"}, {255, "ff", "00ff"}, {8191, "ff", "1fff"}, {65535, "ff", "ffff"},
                 {0x1fe0, "e0", "1fe0"}, {0xab, "ab", "00ab"}, {0x10a, "0a", "010a"}};
    for (const Case &c : cases) {
        // hex2 keeps the low byte only: 0x1fe0 gives e0.
        EXPECT_EQ(hex2(c.value), c.two) << c.value;
        EXPECT_EQ(hex4(c.value), c.four) << c.value;
    }
}

TEST_F(ScreenKitTest, BeepPlaysTwoTonesWithAPause) {
    warningBeep();
    std::vector<TonePiece> pieces = tonePieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].hertz, 1200u);
    EXPECT_EQ(pieces[0].startUs, 0u);
    EXPECT_EQ(pieces[0].lengthUs, 20000u);
    EXPECT_EQ(pieces[1].hertz, 800u);
    EXPECT_EQ(pieces[1].startUs, 30000u);
    EXPECT_EQ(pieces[1].lengthUs, 20000u);
    EXPECT_EQ(testDevice.sounds.back().kind, SoundKind::toneOff);
    EXPECT_EQ(testDevice.nowUs, 50000u);
}

TEST_F(ScreenKitTest, SweepRisesAndFallsIn3802QuickSteps) {
    sweep();
    std::vector<TonePiece> pieces = tonePieces();
    // 100 to 2000 Hz is 1901 steps, played up and then down; 2000 sounds twice, as pieces 1900 and
    // 1901.
    ASSERT_EQ(pieces.size(), 3802u);
    for (unsigned i = 0; i <= 1900; ++i) ASSERT_EQ(pieces[i].hertz, 100 + i) << i;
    for (unsigned i = 0; i <= 1900; ++i) ASSERT_EQ(pieces[1901 + i].hertz, 2000 - i) << i;
    for (const TonePiece &piece : pieces) ASSERT_EQ(piece.lengthUs, pieces[0].lengthUs);
    EXPECT_GT(pieces[0].lengthUs, 0u);
    // Spread over 3802 equal pieces, this allows at most 105 microseconds each.
    EXPECT_LT(testDevice.nowUs, 400000u);  // well under half a second
    EXPECT_EQ(countSounds(SoundKind::toneOff), 1u);  // no gap between the steps
    EXPECT_EQ(testDevice.sounds.back().kind, SoundKind::toneOff);
}

// The yes/no question on row 5.

namespace {

// The keys are a std::string because an extended key holds a zero byte, which would end a C
// string.
struct ConfirmCase {
    const char *name;
    std::string keys;
    bool answer;
    std::size_t keysLeftAfter;
};

}  // namespace

TEST_F(ScreenKitTest, ConfirmTakesOnlyJOrNInEitherCase) {
    // A scan code after the 0 counts like a plain code, so 74 is J and 78 is N. The first answer
    // ends the reading: with "jN" the N stays in the script.
    const ConfirmCase cases[] = {
        {"J", "J", true, 0},
        {"j", "jN", true, 1},
        {"N", "N", false, 0},
        {"n", "nJ", false, 1},
        {"others ignored", "\x1b\rxY1 J", true, 0},
        {"extended key 74 answers yes", std::string("\0J", 2), true, 0},
        {"extended key 78 answers no", std::string("\0N", 2), false, 0},
        {"cursor keys ignored", std::string(keyLeft) + std::string(keyRight) + "n", false, 0},
    };
    for (const ConfirmCase &c : cases) {
        resetTestDevice();
        pushKeys(c.keys);
        EXPECT_EQ(confirm("FRAGE"), c.answer) << c.name;
        EXPECT_EQ(keysLeft(), c.keysLeftAfter) << c.name;
    }
}

TEST_F(ScreenKitTest, ConfirmAsksOnRow5FromColumn8) {
    normalColours();
    moveCursor(1, 5);
    writeText(repeated('#', 80));
    testDevice.recordSnapshots = true;
    pushKeys("J");
    confirm("PROGRAMM BEENDEN ?? ");
    ASSERT_FALSE(testDevice.snapshots.empty());
    // The last snapshot still holds the question, since the row is cleared after the answer and
    // not shown again before confirm returns.
    const Screen &asked = testDevice.snapshots.back().screen;
    std::string question = "PROGRAMM BEENDEN ??  Sicher (J/N) ? ";
    EXPECT_EQ(rowTextOf(asked, 5), repeated('#', 7) + question + repeated(' ', 73 - static_cast<int>(question.size())));
    EXPECT_EQ(asked.cells[4][7].attribute, 0x1E);                   // question in the highlight
    EXPECT_EQ(asked.cells[4][7 + question.size()].attribute, 0x4F);  // cleared part in the colours before
    EXPECT_EQ(asked.cursorColumn, 8 + static_cast<int>(question.size()));
    EXPECT_EQ(asked.cursorRow, 5);
}

TEST_F(ScreenKitTest, ConfirmBeepsFirstAndLeavesRow5EmptyInNormalColours) {
    // Filling the row in the highlight makes both leftovers visible: a # that was not cleared and
    // a cell that kept the wrong colours.
    highlightColours();
    moveCursor(1, 5);
    writeText(repeated('#', 80));
    pushKeys("n");
    EXPECT_FALSE(confirm("Q"));
    EXPECT_EQ(rowText(5), repeated(' ', 80));
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(attributeAt(column, 5), 0x4F) << column;
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 5);
    ASSERT_EQ(tonePieces().size(), 2u);
    EXPECT_EQ(tonePieces()[0].hertz, 1200u);
}

TEST_F(ScreenKitTest, ConfirmCutsTheQuestionAt255Characters) {
    pushKeys("J");
    testDevice.recordSnapshots = true;
    moveCursor(1, 1);
    confirm(repeated('q', 300));
    // 255 + 16 characters from (8, 5) wrap twice and end on row 8 at column 39.
    const Screen &asked = testDevice.snapshots.back().screen;
    EXPECT_EQ(asked.cursorRow, 8);
    // 240 is three full rows of 80: 8 + 271 = 279, less 240 is column 39, three rows below row 5.
    EXPECT_EQ(asked.cursorColumn, 8 + 255 + 16 - 240);
}
