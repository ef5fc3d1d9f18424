// What every device shows the same way: DOS colours as terminal colours,
// the monochrome look, cursor shapes; the speaker's samples; the chain of
// waits.
#include <gtest/gtest.h>

#include "editor/displayStyle.h"
#include "editor/squareWave.h"
#include "editor/waitChain.h"

using namespace vikoran;
using namespace vikoran::editor;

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

TEST(WaitChain, WaitsInARowDoNotAddUpTheTimeBetweenThem) {
    WaitChain chain{0, 0};
    // 100 waits of 50 us, each started 30 us late: the chain keeps its deadlines.
    std::uint64_t now = 1000000;
    std::uint64_t deadline = 0;
    for (int i = 0; i < 100; ++i) {
        deadline = chainDeadline(chain, now, 50);
        now = deadline + 30;
        chainWaitEnded(chain, now);
    }
    EXPECT_EQ(deadline, 1000000u + 100 * 50);
}

TEST(WaitChain, APauseOrALargeLagStartsTheChainAnew) {
    struct Case {
        const char *name;
        std::uint64_t startAfterLastEnd;  // since the last wait returned
        std::uint64_t lastEndAfterDeadline;
        bool anew;
    } cases[] = {
        {"next wait at once", 0, 0, false},
        {"short pause", 20000, 0, false},
        {"longer pause", 20001, 0, true},
        {"wait overslept by far", 0, 200001, true},
    };
    for (const Case &c : cases) {
        WaitChain chain{500000, 500000 + c.lastEndAfterDeadline};
        const std::uint64_t now = chain.lastEnd + c.startAfterLastEnd;
        const std::uint64_t deadline = chainDeadline(chain, now, 1000);
        EXPECT_EQ(deadline, c.anew ? now + 1000 : 501000u) << c.name;
    }
}

}  // namespace
