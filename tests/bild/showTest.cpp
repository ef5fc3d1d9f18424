// The terminal view against small expected pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "bild/show.h"
#include "common/sections.h"

using namespace vikoran;
using namespace vikoran::bild;

namespace {

// Binary mode keeps the line ends as stored, so the comparison is byte for byte; a file that
// cannot be opened gives an empty string, which no drawn picture equals.
std::string fixture(const char *name) {
    std::ifstream in(std::string(FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A few lit pixels at the start of BLOCK1A and in BLOCK1B, one at the very end.
struct FewPixels {
    // Cleared here because the constructor sets only seven bytes; the tests count on the rest
    // being dark.
    std::uint8_t image[imageSize] = {};
    FewPixels() {
        // 0x01 and 0x80 light opposite ends of a column, so a picture turned upside down would not
        // match.
        image[0] = 0x01;
        image[1] = 0x03;
        image[2] = 0xFF;
        image[3] = 0x80;
        image[0x80] = 0x18;
        image[0x80 + 40] = 0x0F;
        image[0x1FFF] = 0x81;
    }
};

TEST(Show, MatchesTheFixtures) {
    const FewPixels few;
    ShowStyle plain;
    plain.width = 40;
    EXPECT_EQ(showSections(few.image, {sectionIndex("BLOCK1A"), sectionIndex("block1b")}, plain), fixture("few-plain.txt"));
    // A copy of plain keeps the width of 40, so only the one switch differs.
    ShowStyle ascii = plain;
    ascii.ascii = true;
    EXPECT_EQ(showSections(few.image, {sectionIndex("BLOCK1A")}, ascii), fixture("few-ascii.txt"));
    ShowStyle colour = plain;
    colour.colour = true;
    EXPECT_EQ(showSections(few.image, {sectionIndex("BLOCK1A")}, colour), fixture("few-colour.txt"));
}

TEST(Show, HalvesMarkTheirBlocksAndSumUpTheDarkEnd) {
    const FewPixels few;
    ShowStyle style;
    style.width = 300;
    const std::string text = showSections(few.image, {sectionText1, sectionText2}, style);
    EXPECT_EQ(text.find("TEXT1 0000-0fff\n|0000 BLOCK1A"), 0u) << text;
    EXPECT_NE(text.find("|0080 BLOCK1B"), std::string::npos);
    EXPECT_EQ(text.find("BLOCK1C"), std::string::npos);  // the band ends before it, with the light
    // 0x1100 - 0x1000 = 256 still falls in the first line of 300 columns.
    EXPECT_NE(text.find("|1100 BLOCK2C"), std::string::npos);
    EXPECT_NE(text.find("... 3927 dunkle Spalten\n"), std::string::npos);  // 4096 - 0x80 - 41
    EXPECT_NE(text.find("\nTEXT2 1000-1fff\n"), std::string::npos);
    EXPECT_EQ(text.find("dunkle Spalten", text.find("TEXT2")), std::string::npos);  // its last column is lit
    style.width = 140;  // BLOCK2B starts 12 columns before the end of the first line
    // The 12 columns left hold "|BLOCK2B" with its 8 characters but not "|1080 BLOCK2B" with 13,
    // so the mark goes without its address.
    EXPECT_NE(showSections(few.image, {sectionText2}, style).find(" |BLOCK2B\n"), std::string::npos);
    std::uint8_t dark[imageSize] = {};
    EXPECT_EQ(showSections(dark, {sectionIndex("BLOCK2A")}, style), "BLOCK2A 1000-107f\n... 128 dunkle Spalten\n");
}

TEST(Show, WrapsAtTheWidthWithTheAddressOfEachLine) {
    std::uint8_t image[imageSize] = {};
    // 25 lit columns at width 10 make lines from 0, 10 and 20, in hex 0000, 000a and 0014; the
    // other 128 - 25 = 103 are summed up.
    std::memset(image, 0xFF, 25);
    ShowStyle style;
    style.width = 10;
    const std::string text = showSections(image, {sectionIndex("BLOCK1A")}, style);
    EXPECT_NE(text.find("|0000\n"), std::string::npos);
    EXPECT_NE(text.find("|000a\n"), std::string::npos);
    EXPECT_NE(text.find("|0014\n"), std::string::npos);
    EXPECT_NE(text.find("... 103 dunkle Spalten"), std::string::npos);
}

}  // namespace
