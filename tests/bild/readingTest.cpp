// Reading columns back into texts: spacing, glyphs of their own, limits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "bild/fontSource.h"
#include "bild/reading.h"
#include "bild/sourceText.h"
#include "compiler/zedrapin.h"

using namespace vikoran;
using namespace vikoran::bild;
using namespace vikoran::zedrapin;

namespace {

// A small font: "I" one column, "L" two, "T" three, a blank of two columns.
Font smallFont() {
    Font font;
    font.name = "klein.zed";
    font.glyphs = {{'I', {0x7F}}, {'L', {0x7F, 0x40}}, {'T', {0x01, 0x7F, 0x01}}, {' ', {0, 0}}};
    return font;
}

// Columns as the compiler writes a text with this font and spacing.
std::vector<std::uint8_t> drawn(const Font &font, const std::string &text, int spacing, std::size_t capacity) {
    std::vector<std::uint8_t> columns;
    for (char c : text) {
        for (const FontGlyph &g : font.glyphs)
            if (g.code == static_cast<std::uint8_t>(c)) columns.insert(columns.end(), g.columns.begin(), g.columns.end());
        columns.insert(columns.end(), static_cast<std::size_t>(spacing), 0);
    }
    if (capacity > 0) columns.resize(capacity, 0);
    return columns;
}

std::string textOf(const SectionReading &reading) {
    std::string text;
    for (const Piece &piece : reading.pieces) text += piece.code >= 0 ? static_cast<char>(piece.code) : '?';
    return text;
}

TEST(Reading, FindsTheTextAndItsSpacing) {
    const Font font = smallFont();
    struct Case {
        const char *text;
        int spacing;
    } cases[] = {{"TIL", 0}, {"TIL", 1}, {"LIT T", 2}, {"TI LT", 3}, {"ILTLIT", 1}};
    for (const Case &c : cases) {
        const auto columns = drawn(font, c.text, c.spacing, 128);
        const SectionReading reading = bestSectionReading(columns.data(), columns.size(), &font, 1);
        EXPECT_EQ(textOf(reading), c.text) << c.text << " at spacing " << c.spacing;
        EXPECT_EQ(reading.spacing, c.spacing) << c.text;
        EXPECT_EQ(reading.cost.unknown, 0) << c.text;
    }
}

TEST(Reading, ColumnsNoGlyphExplainsBecomeOneGlyphBetweenKnownOnes) {
    const Font font = smallFont();
    auto columns = drawn(font, "TI", 1, 0);
    const std::uint8_t heart[] = {0x0E, 0x1F, 0x3E, 0x1F, 0x0E};
    columns.insert(columns.end(), heart, heart + 5);
    columns.push_back(0);
    const auto tail = drawn(font, "LT", 1, 0);
    columns.insert(columns.end(), tail.begin(), tail.end());
    columns.resize(128, 0);
    const SectionReading reading = bestSectionReading(columns.data(), columns.size(), &font, 1);
    EXPECT_EQ(textOf(reading), "TI?LT");
    EXPECT_EQ(reading.unknownColumns, 5);
}

TEST(Reading, ALastLitColumnAllowsOnlySpacingZero) {
    std::vector<std::uint8_t> columns(128, 0);
    columns[127] = 0x81;
    SectionReading reading;
    EXPECT_FALSE(readSection(columns.data(), columns.size(), 1, nullptr, reading));
    EXPECT_TRUE(readSection(columns.data(), columns.size(), 0, nullptr, reading));
    for (const Piece &piece : reading.pieces) EXPECT_LE(piece.width, pieceLimit);
}

TEST(Reading, IdenticalGlyphsReadAsTheLikelierCharacter) {
    Font font = smallFont();
    font.glyphs.push_back({'|', {0x7F}});  // looks like "I"
    const auto columns = drawn(font, "I", 1, 128);
    EXPECT_EQ(textOf(bestSectionReading(columns.data(), columns.size(), &font, 1)), "I");
}

// The readings of random halves stay within the limits, and the source made
// of them is what the compiler draws the image from again.
TEST(Reading, RandomHalvesReadWithinTheLimitsAndCompileBack) {
    std::mt19937 random(7);
    std::uint8_t image[imageSize];
    for (std::uint8_t &b : image) b = static_cast<std::uint8_t>(random());
    Font font = smallFont();
    font.assignsTexts = true;  // not a file to include: its glyphs are copied into the source
    for (int half = 0; half < halfCount; ++half) {
        const HalfReading reading = readHalf(image, half, &font);
        ASSERT_FALSE(reading.sections.empty());
        for (const SectionReading &text : reading.sections) EXPECT_LE(text.pieces.size(), textLimit);
    }
    SourceSummary summary;
    const std::string source = makeSource(image, {font}, "random.rom", &summary);
    EXPECT_FALSE(summary.redrawnPlainly);
    CompileOptions options;
    options.goal = CompileGoal::check;
    options.keep = true;
    const CompileResult result = compileSources({CompileSource::text, "random.zed", source}, options);
    ASSERT_TRUE(result.imageDrawn) << result.diagnostic.shown;
    EXPECT_EQ(0, std::memcmp(result.image, image, imageSize));
}

TEST(SourceText, EscapesAsTheCompilerReads) {
    EXPECT_EQ(escapeText("Gr\x81\xE1 Gott!"), "Gr\\x81\\xE1 Gott!");
    EXPECT_EQ(escapeText("\"?\\"), "\\\"\\?\\\\");
    EXPECT_EQ(escapeText(std::string("\x01" "A\n", 3)), "\\x01A\\x0A");
}

// The image's name goes into a comment; a line end in it must not end it.
TEST(SourceText, TheImageNameCannotBreakTheOpeningComment) {
    std::uint8_t image[imageSize] = {};
    const std::string source = makeSource(image, {}, "ein\nTEXT1 \"x\"\x81.rom", nullptr, SourceForm::ascii);
    EXPECT_EQ(source.substr(0, source.find('\n')), "// ein?TEXT1 \"x\"?.rom, gelesen von vikoran-bild " VIKORAN_VERSION);
    const std::string utf8 = makeSource(image, {}, "ein\nTEXT1 \"x\"\x81 schön\xE2\x80\xA8.rom");
    EXPECT_EQ(utf8.substr(0, utf8.find('\n')),
              "\xEF\xBB\xBF// ein?TEXT1 \"x\"? schön???.rom, gelesen von vikoran-bild " VIKORAN_VERSION);
    EXPECT_EQ(source.find("TEXT1", source.find('\n')), std::string::npos);  // an empty image has no texts
}

TEST(FontSource, ReadsTheBundledFontThroughTheCompiler) {
    Font font;
    std::string problem;
    ASSERT_TRUE(readFontSource(PROJECT_ROOT "/examples/fonts/normal.zed", font, problem)) << problem;
    EXPECT_GE(font.glyphs.size(), 95u);
    EXPECT_FALSE(font.assignsTexts);
    bool haveA = false;
    for (const FontGlyph &g : font.glyphs) haveA = haveA || g.code == 'A';
    EXPECT_TRUE(haveA);
}

// No two characters of a bundled font look the same, so no text of the
// examples is ambiguous for that reason.
TEST(FontSource, BundledFontsHaveNoIdenticalGlyphs) {
    for (const char *name : {"/examples/fonts/normal.zed", "/examples/fonts/wide.zed"}) {
        Font font;
        std::string problem;
        ASSERT_TRUE(readFontSource(std::string(PROJECT_ROOT) + name, font, problem)) << problem;
        for (std::size_t i = 0; i < font.glyphs.size(); ++i)
            for (std::size_t k = i + 1; k < font.glyphs.size(); ++k)
                EXPECT_NE(font.glyphs[i].columns, font.glyphs[k].columns)
                    << name << ": " << int(font.glyphs[i].code) << " and " << int(font.glyphs[k].code);
    }
}

}  // namespace
