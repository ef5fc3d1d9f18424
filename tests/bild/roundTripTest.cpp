// The promise of source: whatever the image, compiling the source it
// prints gives the same 8192 bytes; images made from a bundled font come
// back as their texts.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <random>

#include "tests/bild/bildRun.h"

namespace {

// The fonts are named relative to the project root. The printed source repeats the name as given
// in its INCLUDE line, and a test below compares it.
const std::string normalFont = "examples/fonts/normal.zed";
const std::string wideFont = "examples/fonts/wide.zed";

// The image counts only if problem is empty. The source is kept even when compiling it fails, so
// that a test can print it.
struct RoundTrip {
    std::string source;
    std::string image;  // what zedrapin made of the source
    std::string problem;
};

// Writes in.rom, has bild turn it into back.zed and zedrapin turn that into back.rom, and stops at
// the first step that fails. A second call with the same folder overwrites these files. Failures
// come back as text, because the ASSERT macros work only in functions that return void.
RoundTrip roundTrip(const ScratchDir &dir, const std::string &image, const std::vector<std::string> &fonts) {
    RoundTrip trip;
    dir.write("in.rom", image);
    std::vector<std::string> args = {"source", dir.file("in.rom")};
    args.insert(args.end(), fonts.begin(), fonts.end());
    const ProcessResult source = runBild(args);
    if (source.status != 0) {
        trip.problem = "source: status " + std::to_string(source.status) + " " + source.err;
        return trip;
    }
    trip.source = source.out;
    dir.write("back.zed", source.out);
    const ProcessResult compiled = runZedrapin(dir.file("back.zed"), dir.file("back.rom"));
    if (compiled.status != 0) {
        trip.problem = "zedrapin: status " + std::to_string(compiled.status) + " " + compiled.out + compiled.err;
        return trip;
    }
    trip.image = dir.read("back.rom");
    return trip;
}

// An ASSERT here leaves only this function, so a caller's loop goes on to its next image.
void expectSameImage(const std::string &image, const std::vector<std::string> &fonts, const std::string &what) {
    ScratchDir dir;
    const RoundTrip trip = roundTrip(dir, image, fonts);
    ASSERT_TRUE(trip.problem.empty()) << what << ": " << trip.problem << "\n" << trip.source;
    ASSERT_EQ(trip.image.size(), image.size()) << what;
    // Compared with == inside EXPECT_TRUE, so that a failure prints the source and not two binary
    // strings of 8192 bytes.
    EXPECT_TRUE(trip.image == image) << what << "\n" << trip.source;
}

// litPercent is the share of columns that get a random byte, not the share of lit pixels: 8 fills
// about 655 of the 8192 columns. The standard fixes the output of mt19937, so a seed gives the
// same image everywhere.
std::string randomImage(unsigned seed, int litPercent) {
    std::mt19937 random(seed);
    std::string image(8192, '\0');
    for (char &b : image)
        if (static_cast<int>(random() % 100) < litPercent) b = static_cast<char>(random());
    return image;
}

struct Section {
    const char *name;
    int address, capacity;
};
// The sections overlap: blocks 1A to 1F together cover the same 4096 bytes as TEXT1 (128 + 128 +
// 256 + 512 + 1024 + 2048), and 2A to 2F those of TEXT2. One byte is one column.
const Section sections[] = {{"TEXT1", 0, 4096},      {"TEXT2", 4096, 4096},    {"BLOCK1A", 0, 128},
                            {"BLOCK1B", 128, 128},   {"BLOCK1C", 256, 256},    {"BLOCK1D", 512, 512},
                            {"BLOCK1E", 1024, 1024}, {"BLOCK1F", 2048, 2048},  {"BLOCK2A", 4096, 128},
                            {"BLOCK2B", 4224, 128},  {"BLOCK2C", 4352, 256},   {"BLOCK2D", 4608, 512},
                            {"BLOCK2E", 5120, 1024}, {"BLOCK2F", 6144, 2048}};

TEST(RoundTrip, AnyImageComesBackByteForByte) {
    std::vector<std::pair<std::string, std::string>> images = {
        {"all zero", std::string(8192, '\0')},
        {"all ff", std::string(8192, '\xff')},
        {"alternating", [] {
             std::string s(8192, '\x55');
             // 0x55 and 0xaa are complements, so neighbouring columns form a checkerboard with no
             // dark column anywhere to separate characters.
             for (std::size_t i = 1; i < s.size(); i += 2) s[i] = '\xaa';
             return s;
         }()},
    };
    {
        // Every column a one-column glyph of the normal font: too many
        // characters for the strings at spacing 0.
        std::mt19937 random(11);
        const char columns[] = {'\x5f', '\x03', '\x7f', '\x7d'};
        std::string dense(8192, '\0');
        for (char &b : dense) b = columns[random() % 4];
        images.push_back({"dense one-column glyphs", dense});
    }
    for (unsigned seed : {1u, 2u, 3u, 4u}) images.push_back({"random " + std::to_string(seed), randomImage(seed, 100)});
    for (unsigned seed : {5u, 6u}) images.push_back({"sparse " + std::to_string(seed), randomImage(seed, 8)});
    for (const auto &[what, image] : images)
        for (const auto &fonts : {std::vector<std::string>{}, std::vector<std::string>{normalFont, wideFont}})
            expectSameImage(image, fonts, what + (fonts.empty() ? "" : " with fonts"));
}

// One lit pixel at the first and one at the last column of each section:
// the last one leaves no room for spacing after it.
TEST(RoundTrip, PixelsAtTheEdgesOfEachSection) {
    // For BLOCK1B these are the bytes 128 and 255. Some edges come up twice, as TEXT1 and BLOCK1A
    // both begin at 0.
    for (const Section &s : sections)
        for (int edge : {s.address, s.address + s.capacity - 1}) {
            std::string image(8192, '\0');
            image[static_cast<std::size_t>(edge)] = '\x80';
            expectSameImage(image, {normalFont}, std::string(s.name) + " at " + std::to_string(edge));
        }
}

// Lists only the folder itself, so the fonts in its subfolder are left out. If the folder cannot
// be opened the list is empty, which the caller's check on the number of examples catches.
std::vector<std::string> exampleSources() {
    std::vector<std::string> names;
    DIR *dir = opendir((projectRoot + "/examples").c_str());
    if (!dir) return names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The length check keeps size() - 4 from wrapping round for short names.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".zed") names.push_back("examples/" + name);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes each run go through the examples alike.
    std::sort(names.begin(), names.end());
    return names;
}

// The space and the no-break space (255) at the end of a text look like the
// section's zero fill.
std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\xFF')) text.pop_back();
    // Only the end is cut: blanks at the start or between words shift the columns after them and
    // can be told from the fill. " A  " becomes " A".
    return text;
}

std::string readProjectFile(const std::string &name) {
    std::ifstream in(projectRoot + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every example compiles back to its image; those drawn with a bundled font
// alone (no glyphs of their own) come back as their texts, the font chosen
// from both bundled ones.
TEST(RoundTrip, ExamplesComeBackAsWritten) {
    const std::vector<std::string> examples = exampleSources();
    ASSERT_GE(examples.size(), 5u);
    int asWritten = 0;
    for (const std::string &example : examples) {
        if (example.find("digits") != std::string::npos) continue;  // a part of demo.zed
        ScratchDir dir;
        const ProcessResult made = runZedrapin(example, dir.file("example.rom"));
        ASSERT_EQ(made.status, 0) << example << made.out;
        const std::string image = dir.read("example.rom");
        expectSameImage(image, {normalFont, wideFont}, example);
        const std::string original = readProjectFile(example);
        // Any mention of DEFINE is enough to skip the comparison of texts; the image has been
        // checked by then.
        if (original.find("DEFINE") != std::string::npos) continue;
        // Runs the round trip once more because expectSameImage does not hand back the source.
        const RoundTrip trip = roundTrip(dir, image, {normalFont, wideFont});
        std::map<std::string, std::string> expected;
        for (const auto &[section, text] : sectionTexts(original)) expected[section] = withoutTrailingBlanks(text);
        // The whole maps are compared, so a section too many or too few fails as well as a wrong
        // text.
        EXPECT_EQ(sectionTexts(trip.source), expected) << example << "\n" << trip.source;
        ++asWritten;
    }
    // Guards against the skips above leaving nothing to compare.
    EXPECT_GE(asWritten, 4);
}

// The 95 printable ASCII characters and seven codes above 127, 102 characters in all.
std::string everyCharacter() {
    std::string text;
    for (int c = 32; c < 127; ++c) text += static_cast<char>(c);
    return text + "\x84\x94\x81\x8E\x99\x9A\xE1";
}

// Writes every byte as an escape, a quotation mark as \x22, so that no character needs a rule of
// its own. The loop variable is unsigned because a negative char would be printed as more than two
// hex digits.
std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", c);
        out += escape;
    }
    return out + "\"";
}

// Each bundled font at spacings 0 to 3, as whole-half texts and as blocks.
TEST(RoundTrip, BundledFontsAtSpacingsZeroToThreeGiveTheirTexts) {
    // TEXT1 fills the first half and the blocks lie in the second, so no text overwrites another.
    // No text ends in a blank, so they can be compared without trimming. The literal of BLOCK2F is
    // split because C++ would read the "e" as a further hex digit.
    const std::map<std::string, std::string> texts = {
        {"TEXT1", everyCharacter()},
        {"BLOCK2A", "Zug 12"},
        {"BLOCK2C", "nach M\x81nchen"},
        {"BLOCK2F", "Gr\x81\xE1 Gott! Stra\xE1" "e gesperrt, bitte langsam fahren."},
    };
    for (const std::string &font : {normalFont, wideFont})
        for (int spacing = 0; spacing <= 3; ++spacing) {
            // This source lies in the scratch folder, so it names the font by its full path; bild
            // gets the relative name.
            std::string source = "INCLUDE \"" + projectRoot + "/" + font + "\"\nSPACING " + std::to_string(spacing) + "\n";
            for (const auto &[section, text] : texts) source += section + " " + quoted(text) + "\n";
            ScratchDir dir;
            dir.write("font.zed", source);
            ASSERT_EQ(runZedrapin(dir.file("font.zed"), dir.file("font.rom")).status, 0) << source;
            const std::string image = dir.read("font.rom");
            const RoundTrip trip = roundTrip(dir, image, {normalFont, wideFont});
            ASSERT_TRUE(trip.problem.empty()) << trip.problem;
            EXPECT_TRUE(trip.image == image) << font << " " << spacing;
            EXPECT_EQ(sectionTexts(trip.source), texts) << font << " at spacing " << spacing << "\n" << trip.source;
            // Both fonts are offered, and the source must include the one the image was drawn
            // with, without defining any glyph itself.
            EXPECT_NE(trip.source.find("INCLUDE \"" + font + "\""), std::string::npos) << trip.source;
            EXPECT_EQ(trip.source.find("DEFINE"), std::string::npos) << trip.source;
        }
}

}  // namespace

namespace {

// A font source that assigns texts itself, or whose name the compiler
// would cut, cannot be included: the glyphs used are copied instead.
TEST(RoundTrip, FontsThatCannotBeIncludedAreCopied) {
    ScratchDir dir;
    ASSERT_EQ(runZedrapin("examples/demo.zed", dir.file("demo.rom")).status, 0);
    const std::string demo = dir.read("demo.rom");
    // The example serves as the font for its own image. Because it also assigns texts, including
    // it would bring those in too.
    RoundTrip trip = roundTrip(dir, demo, {"examples/demo.zed"});
    ASSERT_TRUE(trip.problem.empty()) << trip.problem;
    EXPECT_TRUE(trip.image == demo) << trip.source;
    EXPECT_EQ(trip.source.find("INCLUDE"), std::string::npos) << trip.source;
    const auto texts = sectionTexts(trip.source);
    // at() throws for a missing key, so count() comes first and a missing section shows up as a
    // failed comparison with "".
    EXPECT_EQ(texts.count("TEXT1") ? texts.at("TEXT1") : "", "HALLO !") << trip.source;
    EXPECT_EQ(texts.count("BLOCK2B") ? texts.at("BLOCK2B") : "", "0") << trip.source;

    const std::string longName = "a-font-file-whose-name-is-far-longer-than-the-eighty-characters-the-compiler-keeps.zed";
    // The same font under another name: it assigns no texts, so the length of the name is the only
    // reason left to copy its glyphs.
    dir.write(longName, readProjectFile(normalFont));
    dir.write("normal-utf8.zed", readProjectFile("examples/fonts/normal-utf8.zed"));  // which the font includes
    ASSERT_EQ(runZedrapin("examples/halves.zed", dir.file("halves.rom")).status, 0);
    const std::string halves = dir.read("halves.rom");
    trip = roundTrip(dir, halves, {dir.file(longName)});
    ASSERT_TRUE(trip.problem.empty()) << trip.problem;
    EXPECT_TRUE(trip.image == halves) << trip.source;
    EXPECT_EQ(trip.source.find("INCLUDE"), std::string::npos);
    EXPECT_NE(trip.source.find("Willkommen in der B"), std::string::npos) << trip.source;
}

}  // namespace
