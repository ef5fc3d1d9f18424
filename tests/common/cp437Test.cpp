/*
 * Holds the code page 437 conversions to known characters, and takes the whole high half through
 * the table and back so that the two directions cannot drift apart.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/cp437.h"

using namespace vikoran;

TEST(Cp437, GermanAndFrameCharactersReadCorrectlyInUtf8) {
    struct Case { const char *cp437; const char *utf8; };
    // Some literals are split after a hex escape because it takes in every hex digit that follows:
    // "\x81berlauf" would read as \x81be. The last case shows that a control code passes through
    // the text conversion unchanged.
    const Case cases[] = {
        {"\x81" "berlauf", "überlauf"},
        {"ge\x94" "ffnet", "geöffnet"},
        {"gr\x94\xE1" "er", "größer"},
        {"F\x9A" "LLEN", "FÜLLEN"},
        {"\x8E\x99", "ÄÖ"},
        {"\xC9\xCD\xBB\xBA\xC8\xBC", "╔═╗║╚╝"},
        {"\xDB\xDF", "█▀"},
        {"\x07 plain", "\x07 plain"},
    };
    for (const Case &c : cases) EXPECT_EQ(cp437ToUtf8(c.cp437), c.utf8) << c.utf8;
}

TEST(Cp437, HighHalfIsOneToOneAndRoundTrips) {
    std::set<char32_t> seen;
    for (int code = 128; code < 256; ++code) {
        char32_t u = cp437High[code - 128];
        EXPECT_TRUE(seen.insert(u).second) << "duplicate at " << code;
        EXPECT_EQ(unicodeToCp437(u), code);
    }
    EXPECT_EQ(unicodeToCp437(U'A'), 'A');
    EXPECT_EQ(unicodeToCp437(U'€'), -1);
}

TEST(Cp437, ControlCodesHaveVisibleForms) {
    for (int code = 0; code < 32; ++code) EXPECT_GE(cp437Visible(static_cast<std::uint8_t>(code)), 0x80u) << code;
    EXPECT_EQ(cp437Visible(127), U'⌂');
    EXPECT_EQ(cp437Visible('A'), U'A');
    EXPECT_EQ(cp437Visible(219), U'█');
}
