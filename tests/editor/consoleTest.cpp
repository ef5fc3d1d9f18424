/*
 * Pins down the text console on a scripted test device: a test moves the cursor, writes or clears,
 * then reads codes, attributes and the cursor back from the shared screen. The positions given to
 * the helpers count from 1, while the cells and substrings of a recorded screen count from 0. The
 * fixture resets the device before a test, and loops whose cases need a clean screen reset it
 * again. Keys must be queued before the call that reads them, because a read from an empty queue
 * throws ScriptEnd.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/console.h"
#include "tests/editor/testDevice.h"

using namespace vikoran;
using namespace vikoran::editor;

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { resetTestDevice(); }
};

std::string repeated(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

}  // namespace

TEST_F(ConsoleTest, StartsBlankInLightGreyWithCursorHomeAndUntouched) {
    // Text and cursor are disturbed first, so the checks below show that resetConsole restores
    // them and does not merely find them unchanged.
    moveCursor(30, 12);
    writeText("dirt");
    resetConsole();
    for (int row = 1; row <= screenRows; ++row) EXPECT_EQ(rowText(row), repeated(' ', 80));
    EXPECT_EQ(attributeAt(40, 13), 0x07);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(consoleScreen.cursorFirst, 6);
    EXPECT_EQ(consoleScreen.cursorLast, 7);
    EXPECT_EQ(consoleScreen.version, 0u);
}

// A fresh copy of the test program, in which nothing has reset the console,
// checks the screen as the program finds it at its start.
TEST(ConsoleAtProgramStart, IsThePowerOnScreen) {
    // The default style forks the running process, which would carry over what earlier tests left
    // in the console. This one starts the binary again and runs this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The checks run in a child process, where a failed EXPECT would not reach the parent. They
    // are folded into the exit status instead: 0 if they hold, 1 if not.
    EXPECT_EXIT(
        {
            bool blank = true;
            for (int row = 1; row <= screenRows; ++row)
                for (int column = 1; column <= screenColumns; ++column)
                    blank = blank && codeAt(column, row) == ' ' && attributeAt(column, row) == 0x07;
            bool home = cursorColumn() == 1 && cursorRow() == 1;
            bool shape = consoleScreen.cursorFirst == 6 && consoleScreen.cursorLast == 7;
            std::exit(blank && home && shape && consoleScreen.version == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ConsoleTest, ColoursMakeTheAttributeWithBlinkOff) {
    // The background goes into the high four bits and the foreground into the low four: 14 on 1
    // gives 1 * 16 + 14 = 0x1E.
    struct Case {
        int foreground, background;
        std::uint8_t attribute;
    } cases[] = {{15, 4, 0x4F}, {14, 1, 0x1E}, {0, 7, 0x70}, {15, 0, 0x0F}, {7, 0, 0x07}};
    for (const Case &c : cases) {
        setForeground(c.foreground);
        setBackground(c.background);
        moveCursor(1, 1);
        writeChar('x');
        EXPECT_EQ(attributeAt(1, 1), c.attribute) << c.foreground << " on " << c.background;
    }
    setBackground(15);  // only 0 to 7 are backgrounds: never the blink bit
    writeChar('y');
    EXPECT_EQ(attributeAt(2, 1) & 0x80, 0);
}

TEST_F(ConsoleTest, WritingMovesOnAndWrapsAfterColumn80) {
    setForeground(14);
    setBackground(1);
    moveCursor(78, 3);
    // From column 78, a, b and c fill columns 78 to 80. Then d and e land in columns 1 and 2 of
    // the next row, which leaves the cursor in column 3.
    writeText("abcde");
    EXPECT_EQ(screenText(78, 3, 3), "abc");
    EXPECT_EQ(screenText(1, 4, 2), "de");
    EXPECT_EQ(attributeAt(80, 3), 0x1E);
    EXPECT_EQ(cursorColumn(), 3);
    EXPECT_EQ(cursorRow(), 4);
}

TEST_F(ConsoleTest, ControlCodesMoveTheCursorAndWriteNothing) {
    // The expected positions are counted from the start at column 10, row 5. A line feed keeps the
    // column and a return keeps the row, so a full line end needs both.
    struct Case {
        const char *name;
        std::uint8_t code;
        int column, row;
    } cases[] = {
        {"backspace", 8, 9, 5}, {"line feed", 10, 10, 6}, {"return", 13, 1, 5}, {"bell", 7, 10, 5},
    };
    for (const Case &c : cases) {
        resetTestDevice();
        moveCursor(10, 5);
        writeChar(c.code);
        EXPECT_EQ(cursorColumn(), c.column) << c.name;
        EXPECT_EQ(cursorRow(), c.row) << c.name;
        EXPECT_EQ(rowText(5), repeated(' ', 80)) << c.name;
    }
    // In column 1 a backspace has no column to go back to, so the column stays 1.
    moveCursor(1, 5);
    writeChar(8);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, BellCodeRingsTheDevice) {
    // The bell code takes no cell, so a and b end up side by side.
    writeText("a\ab");
    EXPECT_EQ(screenText(1, 1, 3), "ab ");
    ASSERT_EQ(testDevice.sounds.size(), 1u);
    EXPECT_EQ(testDevice.sounds[0].kind, SoundKind::bell);
}

TEST_F(ConsoleTest, LineEndOnLastRowScrollsWithBlankRowInCurrentColours) {
    moveCursor(1, 1);
    writeText("top");
    moveCursor(5, 25);
    writeText("bottom");
    // The colours change after the text is written. Row 25 must then show the new 0x4F, as the
    // blank row takes the current colours, while the row that moved up to 24 keeps its old 0x07.
    setForeground(15);
    setBackground(4);
    writeLineEnd();
    EXPECT_EQ(rowText(1), repeated(' ', 80));  // "top" went off the screen
    EXPECT_EQ(screenText(5, 24, 6), "bottom");
    EXPECT_EQ(rowText(25), repeated(' ', 80));
    EXPECT_EQ(attributeAt(1, 25), 0x4F);
    EXPECT_EQ(attributeAt(80, 25), 0x4F);
    EXPECT_EQ(attributeAt(1, 24), 0x07);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 25);
}

TEST_F(ConsoleTest, LineEndAboveLastRowDoesNotScroll) {
    moveCursor(1, 1);
    writeText("top");
    moveCursor(7, 24);
    writeLineEnd();
    EXPECT_EQ(screenText(1, 1, 3), "top");
    EXPECT_EQ(cursorRow(), 25);
}

TEST_F(ConsoleTest, WrapOnLastRowScrolls) {
    moveCursor(80, 25);
    // The wrap comes as soon as column 80 is written, not with the next character. The screen
    // scrolls at once, and the z is found on row 24.
    writeChar('z');
    EXPECT_EQ(codeAt(80, 24), 'z');
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 25);
}

TEST_F(ConsoleTest, ClearToEolBlanksToColumn80InCurrentColoursAndKeepsCursor) {
    moveCursor(1, 7);
    writeText(repeated('x', 80));
    // Filling 80 columns left the cursor on row 8, so it has to be set back. Columns 1 to 7 lie
    // before it and must keep both their text and their old attribute.
    moveCursor(8, 7);
    setForeground(0);
    setBackground(7);
    clearToEol();
    EXPECT_EQ(rowText(7), repeated('x', 7) + repeated(' ', 73));
    EXPECT_EQ(attributeAt(7, 7), 0x07);
    EXPECT_EQ(attributeAt(8, 7), 0x70);
    EXPECT_EQ(attributeAt(80, 7), 0x70);
    EXPECT_EQ(rowText(8), repeated(' ', 80));
    EXPECT_EQ(cursorColumn(), 8);
    EXPECT_EQ(cursorRow(), 7);
}

TEST_F(ConsoleTest, ClearScreenBlanksAllInCurrentColoursAndHomesCursor) {
    moveCursor(40, 20);
    writeText("x");
    setForeground(15);
    setBackground(4);
    clearScreen();
    for (int row = 1; row <= screenRows; ++row) {
        EXPECT_EQ(rowText(row), repeated(' ', 80));
        EXPECT_EQ(attributeAt(1, row), 0x4F);
        EXPECT_EQ(attributeAt(80, row), 0x4F);
    }
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 1);
}

TEST_F(ConsoleTest, WriteRightPadsOnTheLeftAndWritesLongerValuesWhole) {
    // The width is a minimum: 1 in width 3 gets two blanks in front, while 12345 in width 3 is
    // written with its five digits.
    struct Case {
        unsigned number;
        int width;
        const char *shown;
    } cases[] = {{1, 3, "  1"}, {255, 3, "255"}, {12345, 3, "12345"}, {0, 1, "0"}, {7, 0, "7"}};
    for (const Case &c : cases) {
        moveCursor(1, 2);
        clearToEol();
        writeRight(c.number, c.width);
        // Just the cells of the expected text are compared; the cursor check after it catches
        // output that is too long.
        EXPECT_EQ(screenText(1, 2, 6).substr(0, std::string(c.shown).size()), c.shown);
        EXPECT_EQ(cursorColumn(), 1 + static_cast<int>(std::string(c.shown).size()));
    }
    moveCursor(1, 3);
    writeRight("ab", 5);
    // Written where the first call stopped, in column 6, and without padding because the text
    // already fills its width of 1.
    writeRight("\xba", 1);
    EXPECT_EQ(screenText(1, 3, 6), "   ab\xba");
}

TEST_F(ConsoleTest, MoveCursorOutsideTheScreenStaysOnIt) {
    moveCursor(0, 0);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 1);
    moveCursor(200, 99);
    EXPECT_EQ(cursorColumn(), 80);
    EXPECT_EQ(cursorRow(), 25);
}

TEST_F(ConsoleTest, ExtendedKeyReadsAsZeroThenScanCode) {
    // keyRight holds two codes, 0 and 77, so the script takes three reads in all.
    pushKeys(std::string(keyRight) + "a");
    EXPECT_TRUE(keyWaiting());
    EXPECT_TRUE(keyWaiting());  // asking consumes nothing
    EXPECT_EQ(readKey(), 0);
    EXPECT_EQ(readKey(), 77);
    EXPECT_EQ(readKey(), 'a');
    EXPECT_FALSE(keyWaiting());
    EXPECT_THROW(readKey(), ScriptEnd);
}

TEST_F(ConsoleTest, EveryVisibleChangeBumpsTheVersion) {
    struct Step {
        const char *name;
        void (*change)();
    } steps[] = {
        {"write", [] { writeChar('x'); }},
        {"move", [] { moveCursor(5, 5); }},
        {"clear to end", [] { clearToEol(); }},
        {"clear screen", [] { clearScreen(); }},
        {"shape", [] { setCursorShape(1, 7); }},
        {"line end", [] { writeLineEnd(); }},
    };
    // The steps share one screen without a reset, so each is measured against the version just
    // before it.
    for (const Step &step : steps) {
        std::uint32_t before = consoleScreen.version;
        step.change();
        EXPECT_NE(consoleScreen.version, before) << step.name;
        // Version 0 stands for a screen not written since the reset, so a change must not produce
        // it.
        EXPECT_NE(consoleScreen.version, 0u) << step.name;
    }
}

// Whatever the editor looks for next, a key or the end of a wait, the user
// sees the screen as it stands at that moment, cursor shape included.
TEST_F(ConsoleTest, TheScreenIsShownBeforeEveryKeyLookKeyReadAndWait) {
    struct Step {
        const char *name;
        void (*look)();
    } steps[] = {
        {"key read", [] { readKey(); }},
        {"key look", [] { keyWaiting(); }},
        {"wait", [] { waitMs(20); }},
        {"step pause", [] { waitMicroseconds(50); }},
    };
    for (const Step &step : steps) {
        // The reset empties the snapshot list, so the single snapshot expected below belongs to
        // this step.
        resetTestDevice();
        testDevice.recordSnapshots = true;
        pushKeys("k");
        moveCursor(3, 4);
        writeText("seen");
        setCursorShape(1, 7);
        step.look();
        ASSERT_EQ(testDevice.snapshots.size(), 1u) << step.name;
        const Screen &shown = testDevice.snapshots[0].screen;
        // Column 3 is index 2 in the row text. The four letters end in column 6, which puts the
        // cursor in column 7.
        EXPECT_EQ(rowTextOf(shown, 4).substr(2, 4), "seen") << step.name;
        EXPECT_EQ(shown.cursorColumn, 7) << step.name;
        EXPECT_EQ(shown.cursorFirst, 1) << step.name;
    }
}

// A key is never read from a terminal the user cannot see, not even before
// the first output; waits before the first output leave the old screen.
TEST_F(ConsoleTest, AKeyReadShowsEvenAnUnwrittenScreen) {
    testDevice.recordSnapshots = true;
    waitMs(10);
    EXPECT_TRUE(testDevice.snapshots.empty());
    pushKeys("k");
    EXPECT_EQ(readKey(), 'k');
    ASSERT_EQ(testDevice.snapshots.size(), 1u);
    EXPECT_EQ(rowTextOf(testDevice.snapshots[0].screen, 1), std::string(80, ' '));
}

// The line input: echo, Backspace, Enter, a limit of 126 characters.

namespace {

struct LineCase {
    const char *name;
    std::string keys;
    std::string line;
    std::string echo;  // row 5 from column 8
};

}  // namespace

TEST_F(ConsoleTest, ReadLineEchoesEditsAndEndsOnEnter) {
    const LineCase cases[] = {
        {"plain", "1fE0\r", "1fE0", "1fE0"},
        {"empty", "\r", "", ""},
        {"backspace", "12\b3\r", "13", "13"},
        {"backspace on empty", "\b\b4\r", "4", "4"},
        {"all removed", "ab\b\b\r", "", ""},
        {"blanks kept", " 1 \r", " 1 ", " 1 "},
        {"extended key swallowed", std::string("1") + std::string(keyLeft) + "2\r", "12", "12"},
        {"control codes swallowed", "1\x1b\t2\r", "12", "12"},
        {"high codes kept", "\x81\r", "\x81", "\x81"},
    };
    for (const LineCase &c : cases) {
        resetTestDevice();
        moveCursor(8, 5);
        pushKeys(c.keys);
        EXPECT_EQ(readLine(), c.line) << c.name;
        // Two cells more than the echo are read, so a character that Backspace removed from the
        // line but left on the screen would be found.
        EXPECT_EQ(screenText(8, 5, static_cast<int>(c.echo.size()) + 2), c.echo + "  ") << c.name;
        EXPECT_EQ(cursorColumn(), 1) << c.name;
        EXPECT_EQ(cursorRow(), 6) << c.name;
        EXPECT_EQ(keysLeft(), 0u) << c.name;
    }
}

TEST_F(ConsoleTest, ReadLineTakesAtMost126Characters) {
    moveCursor(1, 5);
    // The last four of the 130 digits are dropped, yet Enter still ends the line. The echo fills
    // row 5 with 80 digits and row 6 with 46, and the line end leads to row 7.
    pushKeys(repeated('7', 130) + "\r");
    EXPECT_EQ(readLine(), repeated('7', 126));
    EXPECT_EQ(rowText(5), repeated('7', 80));
    EXPECT_EQ(screenText(1, 6, 47), repeated('7', 46) + " ");
    EXPECT_EQ(cursorRow(), 7);
}

TEST_F(ConsoleTest, ReadLineBackspaceCrossesAWrappedRow) {
    moveCursor(79, 5);
    // The a and b take columns 79 and 80, and c wraps to row 6. The first Backspace removes c, and
    // the second has to go back up to row 5 for b.
    pushKeys("abc\b\b\r");
    EXPECT_EQ(readLine(), "a");
    EXPECT_EQ(screenText(79, 5, 2), "a ");
    EXPECT_EQ(codeAt(1, 6), ' ');
}

TEST_F(ConsoleTest, ReadLineWithoutEnterEndsWithTheScript) {
    pushKeys("12");
    EXPECT_THROW(readLine(), ScriptEnd);
}
