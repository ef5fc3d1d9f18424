// The terminal device's pure mappings: DOS colours to terminal colours, the
// monochrome look, cursor shapes, keys as curses delivers them, and the
// sample counting of the speaker.
#include <curses.h>
#include <gtest/gtest.h>

#include "terminal.h"

namespace {

TEST(Colours, DosNumbersBecomeTheColoursOfTheSameName) {
    // DOS: black blue green cyan red magenta brown grey, then the bright ones.
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int dos = 0; dos < 16; ++dos) EXPECT_EQ(ansiColour(dos), ansi[dos]) << dos;
}

TEST(Colours, BrightForegroundsOnEightColourTerminalsBecomeBold) {
    struct Case {
        std::uint8_t attribute;
        int colours, foreground, background;
        bool bold;
    } cases[] = {
        {0x4F, 256, 15, 1, false},  // white on red
        {0x1E, 256, 11, 4, false},  // yellow on blue
        {0x4F, 8, 7, 1, true},
        {0x1E, 8, 3, 4, true},
        {0x07, 8, 7, 0, false},     // light grey stays normal
        {0xF4, 256, 1, 7, false},   // the blink bit is never shown
    };
    for (const Case &c : cases) {
        CellStyle style = colourStyle(c.attribute, c.colours);
        SCOPED_TRACE(testing::Message() << std::hex << int(c.attribute) << " " << std::dec << c.colours);
        EXPECT_EQ(style.foreground, c.foreground);
        EXPECT_EQ(style.background, c.background);
        EXPECT_EQ(style.bold, c.bold);
        EXPECT_FALSE(style.reverse);
    }
}

TEST(Colours, MonochromeShowsAttributesWithoutColour) {
    struct Case {
        std::uint8_t attribute;
        bool bold, reverse, underline, hidden;
    } cases[] = {
        {0x70, false, true, false, false},  // normal colours: reverse video
        {0x0F, true, false, false, false},  // highlight: bright
        {0x07, false, false, false, false},
        {0x01, false, false, true, false},
        {0x00, false, false, false, true},
    };
    for (const Case &c : cases) {
        CellStyle style = monoStyle(c.attribute);
        SCOPED_TRACE(int(c.attribute));
        EXPECT_EQ(style.foreground, -1);
        EXPECT_EQ(style.background, -1);
        EXPECT_EQ(style.bold, c.bold);
        EXPECT_EQ(style.reverse, c.reverse);
        EXPECT_EQ(style.underline, c.underline);
        EXPECT_EQ(style.hidden, c.hidden);
    }
}

TEST(Cursor, ScanLinesGiveUnderlineBlockOrNone) {
    struct Case {
        int first, last;
        CursorLook look;
    } cases[] = {
        {6, 7, CursorLook::underline}, {0, 7, CursorLook::block},
        {11, 12, CursorLook::underline}, {0, 13, CursorLook::block},
        {0x20, 7, CursorLook::hidden}, {7, 6, CursorLook::hidden},
    };
    for (const Case &c : cases) EXPECT_EQ(cursorLook(c.first, c.last), c.look) << c.first << "," << c.last;
    EXPECT_EQ(cursorStyleCode(CursorLook::underline), 3);
    EXPECT_EQ(cursorStyleCode(CursorLook::block), 1);
}

TEST(Keys, CursesKeysBecomeDosCodes) {
    struct Case {
        bool isKeyCode;
        unsigned value;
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
        ASSERT_EQ(dosKeyCodes(c.isKeyCode, c.value, codes), c.count);
        if (c.count >= 1) {
            EXPECT_EQ(codes[0], c.first);
        }
        if (c.count == 2) {
            EXPECT_EQ(codes[1], c.second);
        }
    }
}

TEST(Speaker, SampleCountsKeepTheirRemainder) {
    SquareWave wave{0, 0, 0};
    std::size_t total = 0;
    for (int step = 0; step < 3802; ++step) total += samplesFor(wave, 50);
    EXPECT_EQ(total, 9124u);  // 3802 * 50 us at 48 kHz, not 3802 * 2
    wave = {1200, 0, 0};
    std::int16_t samples[80];
    squareSamples(wave, samples, 80);
    // Two periods of 40 samples: 20 high, 20 low.
    for (int i = 0; i < 80; ++i) EXPECT_EQ(samples[i] > 0, i % 40 < 20) << i;
}

}  // namespace
