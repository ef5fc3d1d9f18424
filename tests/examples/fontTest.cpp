// The bundled fonts: each defines the characters it promises, once, drawn
// on the common baseline, and the wide font is the normal one doubled.
#include "tests/examples/fontFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace {

const std::string fontDir = std::string(PROJECT_ROOT) + "/examples/fonts/";

// What every bundled font promises: every code page 437 code but 0.
std::set<int> promisedCodes() {
    std::set<int> codes;
    for (int code = 1; code <= 255; ++code) codes.insert(code);
    return codes;
}

// The capitals with accents: Ä Å É Æ Ö Ü Ñ (Ç hangs its cedilla in row 7).
bool isCapitalOrDigit(int code) {
    static const std::set<int> accented = {142, 143, 144, 146, 153, 154, 165};
    return (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || accented.count(code);
}

// The Latin letters, accented ones (128 to 154, 160 to 165) and sharp s.
bool isLetter(int code) {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || (code >= 128 && code <= 154) ||
           (code >= 160 && code <= 165) || code == 225;
}

// The blanks: the space and the narrower no-break space.
bool isBlank(int code) { return code == ' ' || code == 255; }

// The half blocks keep their dark half: without it the left and the right
// one would be the same.
bool keepsADarkEdge(int code) { return isBlank(code) || code == 221 || code == 222; }

std::string describe(const FontGlyph &glyph) {
    return "code " + std::to_string(glyph.code) + " (line " + std::to_string(glyph.line) + ")";
}

class BundledFont : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override { font = readFont(fontDir + GetParam()); }
    FontFile font;
};

TEST_P(BundledFont, HoldsOnlyCommentsAndWellFormedGlyphs) {
    for (const std::string &problem : font.problems) ADD_FAILURE() << GetParam() << " " << problem;
    EXPECT_FALSE(font.glyphs.empty());
}

TEST_P(BundledFont, DefinesEveryPromisedCodeExactlyOnce) {
    std::map<int, int> count;
    for (const FontGlyph &glyph : font.glyphs) ++count[glyph.code];
    for (int code : promisedCodes()) EXPECT_EQ(count[code], 1) << "code " << code;
    for (const auto &[code, times] : count)
        EXPECT_TRUE(promisedCodes().count(code)) << "unpromised code " << code;
}

// Proportional glyphs carry no blank edge columns: the gap between
// characters is the section's spacing alone.
TEST_P(BundledFont, GlyphsAreTightExceptBlanksAndHalfBlocks) {
    for (const FontGlyph &glyph : font.glyphs) {
        ASSERT_FALSE(glyph.columns.empty()) << describe(glyph);
        bool blank = true;
        for (std::uint8_t column : glyph.columns) blank = blank && column == 0;
        EXPECT_EQ(blank, isBlank(glyph.code)) << describe(glyph);
        if (keepsADarkEdge(glyph.code)) continue;
        EXPECT_NE(glyph.columns.front(), 0) << describe(glyph) << " starts with a blank column";
        EXPECT_NE(glyph.columns.back(), 0) << describe(glyph) << " ends with a blank column";
    }
}

// Row 6 is the baseline: every letter stands on it, and capitals and digits
// leave row 7 to the descenders.
TEST_P(BundledFont, LettersShareTheBaseline) {
    for (const FontGlyph &glyph : font.glyphs) {
        if (isLetter(glyph.code)) {
            EXPECT_TRUE(rowLit(glyph, 6)) << describe(glyph) << " above the baseline";
        }
        if (isCapitalOrDigit(glyph.code)) {
            EXPECT_FALSE(rowLit(glyph, 7)) << describe(glyph) << " below the baseline";
        }
    }
}

// Two codes that look the same on the display are a drawing mistake
// (an umlaut capital copied from its small letter, say).
TEST_P(BundledFont, NoTwoCharactersLookAlike) {
    for (std::size_t i = 0; i < font.glyphs.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_FALSE(font.glyphs[i].columns == font.glyphs[k].columns)
                << describe(font.glyphs[i]) << " looks like code " << int(font.glyphs[k].code);
}

// Box drawing (179 to 218): where a piece ends at its left or right edge,
// the edge column is a single line in row 3, a double line in rows 2 and
// 4, or a vertical line running out at the top or the bottom, so that
// pieces set side by side at SPACING 0 join.
TEST_P(BundledFont, BoxDrawingLinesMeetAtTheEdges) {
    for (int code = 179; code <= 218; ++code) {
        const FontGlyph *glyph = findGlyph(font, code);
        ASSERT_NE(glyph, nullptr) << code;
        for (std::uint8_t edge : {glyph->columns.front(), glyph->columns.back()}) {
            const bool line = edge == 0x08 || edge == 0x14 || (edge & 0x81) != 0;
            EXPECT_TRUE(line) << describe(*glyph) << " edge column " << int(edge);
        }
        bool reachesTopOrBottom = false, runsAcross = true;
        for (std::uint8_t column : glyph->columns) {
            reachesTopOrBottom = reachesTopOrBottom || (column & 0x81) != 0;
            runsAcross = runsAcross && (column & 0x1C) != 0;
        }
        EXPECT_TRUE(reachesTopOrBottom || runsAcross) << describe(*glyph) << " floats in its cell";
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, BundledFont, testing::Values("normal.zed", "wide.zed"));

// The wide font holds every glyph of the normal one, each column twice.
void expectEveryColumnDoubled(const std::string &normalName, const std::string &wideName) {
    const FontFile normal = readFont(fontDir + normalName);
    const FontFile wide = readFont(fontDir + wideName);
    ASSERT_EQ(wide.glyphs.size(), normal.glyphs.size());
    for (const FontGlyph &glyph : normal.glyphs) {
        const FontGlyph *doubled = findGlyph(wide, glyph.code);
        ASSERT_NE(doubled, nullptr) << describe(glyph);
        std::vector<std::uint8_t> expected;
        for (std::uint8_t column : glyph.columns) expected.insert(expected.end(), 2, column);
        EXPECT_EQ(doubled->columns, expected) << describe(glyph) << ": run tools/widen-font.py again";
    }
}

TEST(WideFont, IsTheNormalFontWithEveryColumnDoubled) {
    expectEveryColumnDoubled("normal.zed", "wide.zed");
}

// The reader itself, on the forms the language allows for a glyph.
TEST(FontReader, ReadsCodesPicturesAndComments) {
    const FontFile font = parseFont(
        "// remark\r\n"
        "/* a block\n   comment */\n"
        "define 'A'  // code as character constant\n"
        "#### rest of the header is ignored\n"
        "#..#\n\n\n\n\n\n\n\n"
        "DEFINE 0x42\n#\n#\n\n\n\n\n\n\n#\n"
        "DEFINE 0103\n#\n\n\n\n\n\n\n\n\n"
        "DEFINE '\\''\n#\n\n\n\n\n\n\n\n\n"
        "DEFINE 225\n##\n \t\n\n\n\n\n\n\n\n");
    ASSERT_EQ(font.glyphs.size(), 5u);
    EXPECT_EQ(font.glyphs[0].code, 'A');
    EXPECT_EQ(font.glyphs[0].columns, (std::vector<std::uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(font.glyphs[1].code, 'B');
    EXPECT_EQ(font.glyphs[1].columns, (std::vector<std::uint8_t>{0x81}));
    EXPECT_EQ(font.glyphs[2].code, 'C');
    EXPECT_EQ(font.glyphs[3].code, '\'');
    EXPECT_EQ(font.glyphs[4].code, 225);
    ASSERT_EQ(font.problems.size(), 1u);  // the tab in the last picture
    EXPECT_NE(font.problems[0].find("tab"), std::string::npos);
}

TEST(FontReader, ReportsWhatAFontMustNotHold) {
    struct Case {
        const char *text;
        const char *problem;
    };
    const Case cases[] = {
        {"TEXT1 \"x\"\n", "neither a comment nor a glyph"},
        {"DEFINE 'A'\n ##\n", "header line"},
        {"DEFINE 256\n#\n\n\n\n\n\n\n\n", "bad character code"},
        {"DEFINE 'A'\n#\n##\n\n\n\n\n\n\n", "beyond the glyph's width"},
        {"DEFINE 'A'\n#\n#\n", "file ends inside the picture"},
        {"/* open\n", "not closed"},
    };
    for (const Case &c : cases) {
        const FontFile font = parseFont(c.text);
        ASSERT_FALSE(font.problems.empty()) << c.text;
        EXPECT_NE(font.problems[0].find(c.problem), std::string::npos) << c.text << " gave " << font.problems[0];
    }
}

// ---- The UTF-8 companions: the typography that code page 437 lacks ----

// The characters each companion promises, by code point.
const std::vector<int> typography = {0x20AC, 0x201A, 0x201E, 0x2018, 0x2019, 0x201C, 0x201D, 0x2039, 0x203A,
                                     0x2013, 0x2014, 0x2026, 0x2030, 0x00A9, 0x00AE, 0x2122, 0x2020};

struct Companion {
    const char *font;
    const char *companion;
};

class FontCompanion : public testing::TestWithParam<Companion> {};

// The bundled font includes its companion as its last statement, by the
// name found beside it.
TEST_P(FontCompanion, IsIncludedAtTheEndOfItsFont) {
    const FontFile font = readFont(fontDir + GetParam().font);
    EXPECT_EQ(font.includes, std::vector<std::string>{GetParam().companion});
    std::ifstream in(fontDir + GetParam().font, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    EXPECT_EQ(last, "INCLUDE \"" + std::string(GetParam().companion) + "\"");
}

TEST_P(FontCompanion, IsUtf8AndDefinesEachCharacterOnceTightly) {
    const FontFile font = readFont(fontDir + GetParam().companion);
    EXPECT_TRUE(font.utf8);
    for (const std::string &problem : font.problems) ADD_FAILURE() << GetParam().companion << " " << problem;
    std::map<int, int> count;
    for (const FontGlyph &glyph : font.glyphs) {
        ++count[glyph.code];
        EXPECT_TRUE(std::find(typography.begin(), typography.end(), glyph.code) != typography.end())
            << "unpromised " << describe(glyph);
        ASSERT_FALSE(glyph.columns.empty()) << describe(glyph);
        EXPECT_NE(glyph.columns.front(), 0) << describe(glyph) << " starts with a blank column";
        EXPECT_NE(glyph.columns.back(), 0) << describe(glyph) << " ends with a blank column";
    }
    for (int code : typography) EXPECT_EQ(count[code], 1) << "code point " << code;
}

// No glyph of the companion looks like another of it or of its font.
TEST_P(FontCompanion, NoGlyphLooksLikeAnotherOfEitherFile) {
    const FontFile companion = readFont(fontDir + GetParam().companion);
    const FontFile font = readFont(fontDir + GetParam().font);
    for (std::size_t i = 0; i < companion.glyphs.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_FALSE(companion.glyphs[i].columns == companion.glyphs[k].columns)
                << describe(companion.glyphs[i]) << " looks like code point " << companion.glyphs[k].code;
        for (const FontGlyph &glyph : font.glyphs)
            EXPECT_FALSE(companion.glyphs[i].columns == glyph.columns)
                << describe(companion.glyphs[i]) << " looks like code " << glyph.code << " of " << GetParam().font;
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontCompanion,
                         testing::Values(Companion{"normal.zed", "normal-utf8.zed"}, Companion{"wide.zed", "wide-utf8.zed"}));

TEST(WideFont, ItsCompanionIsTheNormalOneWithEveryColumnDoubled) {
    expectEveryColumnDoubled("normal-utf8.zed", "wide-utf8.zed");
}

TEST(FontReader, ReadsUtf8CharactersAndIncludes) {
    const FontFile font = parseFont("\xEF\xBB\xBF// ü\nDEFINE '€'\n#\n#\n\n\n\n\n\n\n\nINCLUDE \"more.zed\"\n"
                                    "DEFINE 'A'\n#\n\n\n\n\n\n\n\n\n");
    EXPECT_TRUE(font.utf8);
    EXPECT_TRUE(font.problems.empty());
    ASSERT_EQ(font.glyphs.size(), 2u);
    EXPECT_EQ(font.glyphs[0].code, 0x20AC);
    EXPECT_EQ(font.glyphs[1].code, 'A');
    EXPECT_EQ(font.includes, std::vector<std::string>{"more.zed"});
}

}  // namespace
