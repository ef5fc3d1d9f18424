// The terminal device's key mapping: keys as curses delivers them become
// DOS codes, SGR mouse reports mouse events; and the cursor looks as
// DECSCUSR codes.
#include <curses.h>
#include <gtest/gtest.h>

#include "editor/terminal/terminal.h"

using namespace vikoran;
using namespace vikoran::editor;
using namespace vikoran::editor::terminal;

namespace {

TEST(Cursor, LooksBecomeBlinkingDecscusrCodes) {
    // DECSCUSR gives each shape an odd blinking code and an even steady one, so 4 or 2 here would
    // select the same shapes without the blink.
    EXPECT_EQ(cursorStyleCode(CursorLook::underline), 3);
    EXPECT_EQ(cursorStyleCode(CursorLook::block), 1);
}

TEST(Keys, CursesKeysBecomeDosCodes) {
    struct Case {
        // Keeps curses' KEY_ values apart from characters, whose numbers overlap: KEY_BACKSPACE is
        // 263 in ncurses, which as a character is U+0107.
        bool isKeyCode;
        unsigned value;
        // How many codes the key yields: 2 for a key without a character (0, then its scan code,
        // as 0 and 77 for KEY_RIGHT), 1 for a single code (ü is 129 in code page 437), 0 where
        // nothing is to be delivered, as for € or KEY_MOUSE.
        int count;
        std::uint8_t first, second;
    } cases[] = {
        {true, KEY_RIGHT, 2, 0, 77},   {true, KEY_HOME, 2, 0, 71},   {true, KEY_NPAGE, 2, 0, 81},
        {true, KEY_IC, 2, 0, 82},      {true, KEY_DC, 2, 0, 83},     {true, KEY_F(1), 2, 0, 59},
        {true, KEY_F(7), 2, 0, 65},    {true, KEY_F(10), 2, 0, 68},  {true, KEY_ENTER, 1, 13, 0},
        {true, KEY_BACKSPACE, 1, 8, 0}, {false, 127, 1, 8, 0},       {false, 8, 1, 8, 0},
        {false, 3, 1, 3, 0},           {false, 27, 1, 27, 0},        {false, 13, 1, 13, 0},
        {false, U'ü', 1, 129, 0},      {false, U'ß', 1, 225, 0},     {false, U'█', 1, 219, 0},
        {false, U'€', 0, 0, 0},        {false, 0, 0, 0, 0},          {true, KEY_MOUSE, 0, 0, 0},
    };
    for (const Case &c : cases) {
        std::uint8_t codes[2] = {0, 0};
        SCOPED_TRACE(testing::Message() << c.isKeyCode << " " << c.value);
        // The count decides which codes are compared below, so a wrong one ends the test here.
        ASSERT_EQ(dosKeyCodes(c.isKeyCode, c.value, codes), c.count);
        if (c.count >= 1) {
            EXPECT_EQ(codes[0], c.first);
        }
        // With a count of 1 the second code is not compared; the table's 0 is only filler.
        if (c.count == 2) {
            EXPECT_EQ(codes[1], c.second);
        }
    }
}

// The rest of a report after its start "ESC [ <".
TEST(Mouse, SgrReportsBecomeMouseEvents) {
    // A report is button;column;row, closed by M for a press or m for a release. The button number
    // is a sum: 32 marks motion, 4 Shift, 16 Ctrl, so 34 is 32 + 2, a drag with the right button.
    struct Case {
        const char *report;
        bool meant;
        MouseAction action;
        int column, row;
    } cases[] = {
        {"0;10;12M", true, MouseAction::leftPress, 10, 12},
        {"0;10;12m", true, MouseAction::leftRelease, 10, 12},
        {"32;14;11M", true, MouseAction::leftDrag, 14, 11},
        {"2;8;10M", true, MouseAction::rightPress, 8, 10},
        {"34;9;10M", true, MouseAction::rightDrag, 9, 10},
        {"64;1;1M", true, MouseAction::wheelUp, 1, 1},
        {"65;80;25M", true, MouseAction::wheelDown, 80, 25},
        {"4;10;12M", true, MouseAction::leftPress, 10, 12},   // with Shift
        {"16;300;200M", true, MouseAction::leftPress, 300, 200},  // with Ctrl, beyond the screen
        {"1;10;12M", false, MouseAction::leftPress, 0, 0},    // the middle button
        {"2;10;12m", false, MouseAction::leftPress, 0, 0},    // right released
        {"35;10;12M", false, MouseAction::leftPress, 0, 0},   // moved without a button
        {"0;10M", false, MouseAction::leftPress, 0, 0},
        {"0;10;12", false, MouseAction::leftPress, 0, 0},
        {"0;10;12MM", false, MouseAction::leftPress, 0, 0},
        {";10;12M", false, MouseAction::leftPress, 0, 0},
        {"0;;12M", false, MouseAction::leftPress, 0, 0},
        {"0;1x;12M", false, MouseAction::leftPress, 0, 0},
        {"0;10;12;4M", false, MouseAction::leftPress, 0, 0},
        {"", false, MouseAction::leftPress, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report);
        MouseEvent mouse{};
        ASSERT_EQ(mouseEventOf(c.report, mouse), c.meant);
        // For a rejected report only the false result counts; its action and position in the table
        // are filler.
        if (!c.meant) continue;
        EXPECT_EQ(mouse.action, c.action);
        // Positions are expected as reported, counted from 1 and not clamped: 300;200 stays 300
        // and 200.
        EXPECT_EQ(mouse.column, c.column);
        EXPECT_EQ(mouse.row, c.row);
    }
}

}  // namespace
