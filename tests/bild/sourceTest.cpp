// What source writes: readable UTF-8 texts or the ASCII form, the file of
// -o with its INCLUDE names, the spacing it reads, and texts in front of an
// erased tail. Every source must compile back to the very image it read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/bild/bildRun.h"

namespace {

const std::string bom = "\xEF\xBB\xBF";
const std::string normalFont = "examples/fonts/normal.zed";

std::string glyph(const std::string &code, const std::vector<std::uint8_t> &columns) {
    std::string text = "DEFINE " + code + "\n" + std::string(columns.size(), '#') + "\n";
    for (int row = 0; row < 8; ++row) {
        std::string line;
        for (std::uint8_t column : columns) line += column >> row & 1 ? '#' : ' ';
        text += line + "\n";
    }
    return text;
}

// The normal font and glyphs for graphics of the control codes, for 255 and
// for characters outside code page 437, each of a shape of its own.
std::string extraFont() {
    std::string font = bom + "INCLUDE \"" + projectRoot + "/" + normalFont + "\"\n";
    const char *characters[] = {"'§'", "'→'", "'○'", "'◙'", "'♪'", "255", "'€'", "'„'", "'“'"};
    std::uint8_t k = 1;
    for (const char *character : characters) {
        font += glyph(character, {0xC3, k, 0xA5, k});
        ++k;
    }
    return font;
}

const std::string shopText = "Grüß Gott, § 3 → Eingang: 5,00 € „frisch“ ○◙♪ \\\"ja\\\" \\? \\\\ \\xFF";

struct Made {
    std::string image;
    std::string problem;
};

// Compiles a source in the scratch folder; the image it gives.
Made compile(const ScratchDir &dir, const std::string &source) {
    dir.write("made.zed", source);
    const ProcessResult made = runZedrapin(dir.file("made.zed"), dir.file("made.rom"));
    if (made.status != 0) return {"", made.out + made.err};
    return {dir.read("made.rom"), ""};
}

// source of the image with these arguments, then the source compiled back.
struct Back {
    ProcessResult run;
    std::string image;
};
Back sourceAndBack(const ScratchDir &dir, const std::string &image, const std::vector<std::string> &args) {
    dir.write("in.rom", image);
    std::vector<std::string> all = {"source", dir.file("in.rom")};
    all.insert(all.end(), args.begin(), args.end());
    Back back{runBild(all), ""};
    dir.write("back.zed", back.run.out);
    if (runZedrapin(dir.file("back.zed"), dir.file("back.rom")).status == 0) back.image = dir.read("back.rom");
    return back;
}

TEST(BildSource, TextsComeBackReadableInUtf8AndEscapedInAscii) {
    ScratchDir dir;
    dir.write("extra.zed", extraFont());
    const Made made = compile(dir, bom + "INCLUDE \"extra.zed\"\nTEXT1 \"" + shopText + "\"\nTEXT2 \"Zug 12\"\n");
    ASSERT_EQ(made.problem, "");
    const std::string font = dir.file("extra.zed");

    const Back utf8 = sourceAndBack(dir, made.image, {font});
    ASSERT_EQ(utf8.run.status, 0) << utf8.run.err;
    EXPECT_EQ(utf8.run.out.rfind(bom, 0), 0u);
    EXPECT_TRUE(utf8.image == made.image) << utf8.run.out;
    EXPECT_NE(utf8.run.out.find("TEXT1 \"Grüß Gott, § 3 → Eingang: 5,00 € „frisch“ ○◙♪ \\\"ja\\\""), std::string::npos)
        << utf8.run.out;
    EXPECT_EQ(utf8.run.out.find("DEFINE"), std::string::npos) << utf8.run.out;
    EXPECT_EQ(sectionTexts(utf8.run.out).at("TEXT2"), "Zug 12");

    // The same font given twice is the same source.
    const Back twice = sourceAndBack(dir, made.image, {font, font});
    EXPECT_EQ(twice.run.out, utf8.run.out);

    const Back ascii = sourceAndBack(dir, made.image, {"--ascii", font});
    ASSERT_EQ(ascii.run.status, 0) << ascii.run.err;
    EXPECT_TRUE(ascii.image == made.image) << ascii.run.out;
    for (unsigned char c : ascii.run.out) ASSERT_LT(c, 0x80) << ascii.run.out;
    EXPECT_NE(ascii.run.out.find("TEXT1 \"Gr\\x81\\xE1 Gott, \\x15 3 \\x1A Eingang: 5,00 "), std::string::npos)
        << ascii.run.out;
    // The ASCII form cannot name the euro sign: its columns are a glyph of their own.
    EXPECT_NE(ascii.run.out.find("eigene Spalten"), std::string::npos) << ascii.run.out;
}

// The ASCII form compiles back as surely as the UTF-8 one: every code as
// an escape, glyphs of their own included.
TEST(BildSource, TheAsciiFormGivesAnyImageBack) {
    std::string image(8192, '\0');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < image.size(); ++i) {
        state = state * 1103515245u + 12345u;
        if (i % 3 != 0) image[i] = static_cast<char>(state >> 16);
    }
    for (const auto &fonts : {std::vector<std::string>{}, std::vector<std::string>{normalFont, "examples/fonts/wide.zed"}}) {
        ScratchDir dir;
        std::vector<std::string> args = {"--ascii"};
        args.insert(args.end(), fonts.begin(), fonts.end());
        const Back back = sourceAndBack(dir, image, args);
        ASSERT_EQ(back.run.status, 0) << back.run.err;
        EXPECT_TRUE(back.image == image) << fonts.size();
        for (unsigned char c : back.run.out) ASSERT_LT(c, 0x80);
    }
}

struct SpacingCase {
    const char *text;
    int spacing;
    const char *readText;
    int readSpacing;
};

// Where several spacings explain every column, the smallest one wins (the
// blank of the normal font is 3 columns wide); a gap as wide as the blank
// is no reason for spacing 0.
TEST(BildSource, TheSmallestSpacingThatReadsEverythingWins) {
    const SpacingCase cases[] = {
        {"3 2 1", 1, "3 2 1", 1}, {"3 2 1", 2, "3 2 1", 2}, {"Zug 12", 3, "Zug 12", 3}, {"ab", 0, "ab", 0},
        {"a  b", 0, "ab", 6},      {"3 2 1", 3, "3  2  1", 1}, {"ab", 5, "a b", 1},
    };
    for (const SpacingCase &c : cases) {
        ScratchDir dir;
        const Made made = compile(dir, "INCLUDE \"" + projectRoot + "/" + normalFont + "\"\nSPACING " +
                                           std::to_string(c.spacing) + "\nTEXT1 \"" + c.text + "\"\n");
        ASSERT_EQ(made.problem, "");
        const Back back = sourceAndBack(dir, made.image, {normalFont});
        EXPECT_TRUE(back.image == made.image) << c.text << back.run.out;
        EXPECT_NE(back.run.out.find("SPACING " + std::to_string(c.readSpacing) + "\n"), std::string::npos)
            << c.text << " at " << c.spacing << "\n" << back.run.out;
        EXPECT_EQ(sectionTexts(back.run.out)["TEXT1"], c.readText) << back.run.out;
    }
}

// The codes of the glyphs of their own a source defines.
std::set<char> ownCodes(const std::string &source) {
    std::set<char> codes;
    for (std::size_t at = source.find("DEFINE 0x"); at != std::string::npos; at = source.find("DEFINE 0x", at + 1))
        if (source.compare(at + 14, 17, "// eigene Spalten") == 0)
            codes.insert(static_cast<char>(std::stoi(source.substr(at + 9, 2), nullptr, 16)));
    return codes;
}

std::string withoutBlanks(const std::string &text, const std::set<char> &dropped = {}) {
    std::string out;
    for (char c : text)
        if (c != ' ' && !dropped.count(c)) out += c;
    return out;
}

struct ErasedCase {
    const char *name;
    std::string source;       // texts after the normal font
    std::size_t erasedFrom;   // from here to the end of the section, 0xFF
    std::size_t sectionEnd;
    std::map<std::string, std::string> texts;
};

// As an unprogrammed part of a chip reads: 0xFF up to the end of a section.
TEST(BildSource, ATextBeforeAnErasedTailComesBack) {
    const ErasedCase cases[] = {
        {"a whole-half text at spacing 1", "TEXT1 \"Zug 12\"", 60, 4096, {{"TEXT1", "Zug 12"}}},
        {"at the spacing of the blank", "SPACING 3\nTEXT2 \"Gute Fahrt\"", 4096 + 90, 8192, {{"TEXT2", "Gute Fahrt"}}},
        {"at spacing 0", "SPACING 0\nTEXT1 \"abc\"", 40, 4096, {{"TEXT1", "abc"}}},
        {"the last block of a half", "BLOCK1A \"Anfang\"\nSPACING 2\nBLOCK1F \"Ende\"", 0x800 + 50, 0x1000,
         {{"BLOCK1A", "Anfang"}, {"BLOCK1F", "Ende"}}},
    };
    for (const ErasedCase &c : cases) {
        ScratchDir dir;
        Made made = compile(dir, "INCLUDE \"" + projectRoot + "/" + normalFont + "\"\n" + c.source + "\n");
        ASSERT_EQ(made.problem, "") << c.name;
        for (std::size_t i = c.erasedFrom; i < c.sectionEnd; ++i) made.image[i] = '\xFF';
        const Back back = sourceAndBack(dir, made.image, {normalFont});
        ASSERT_EQ(back.run.status, 0) << c.name << back.run.err;
        EXPECT_TRUE(back.image == made.image) << c.name << "\n" << back.run.out;
        const std::set<char> own = ownCodes(back.run.out);
        EXPECT_LE(own.size(), 5u) << c.name << "\n" << back.run.out;  // the tail in a few wide pieces
        for (const auto &[section, text] : c.texts) {
            const std::string read = sectionTexts(back.run.out)[section];
            EXPECT_EQ(withoutBlanks(read, own), withoutBlanks(text)) << c.name << "\n" << back.run.out;
            EXPECT_LE(read.size(), 2 * std::string(text).size() + 80) << c.name;
        }
    }
}

// -o writes the file through the safe writer; its INCLUDE names lead from
// the file's folder to the fonts, so that it compiles wherever it is.
TEST(BildSource, OutputFileWithIncludesFromItsFolder) {
    ScratchDir dir;
    Made made = compile(dir, "INCLUDE \"" + projectRoot + "/" + normalFont + "\"\nTEXT1 \"Hallo\"\n");
    ASSERT_EQ(made.problem, "");
    dir.write("in.rom", made.image);
    ASSERT_EQ(runProcess("/bin/mkdir", {"mkdir", "-p", dir.file("a/b")}, {}).status, 0);
    dir.write("a/b/old.zed", "old");
    dir.write("font.zed", bom + "INCLUDE \"" + projectRoot + "/" + normalFont + "\"\n");
    struct Case {
        const char *name;
        std::vector<std::string> args;  // after the image; run from the project folder
        std::string include;            // the INCLUDE line the file must hold
    } cases[] = {
        {"a relative font name", {"-o", dir.file("a/b/new.zed"), normalFont}, ""},
        {"over an older file", {normalFont, "-o", dir.file("a/b/old.zed")}, ""},
        {"an absolute font name stays", {"-o", dir.file("a/b/abs.zed"), dir.file("font.zed")},
         "INCLUDE \"" + dir.file("font.zed") + "\""},
        {"a font found in ZEDRAPIN_PATH stays as given", {"-o", dir.file("a/b/path.zed"), "fonts/normal.zed"},
         "INCLUDE \"fonts/normal.zed\""},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"source", dir.file("in.rom")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult run = runBild(args, {"ZEDRAPIN_PATH=" + projectRoot + "/examples"});
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        const std::string written = std::find(c.args.begin(), c.args.end(), "-o")[1];
        const std::string source = dir.read(written.substr(dir.path.size() + 1));
        EXPECT_EQ(source.rfind(bom, 0), 0u) << c.name;
        if (!c.include.empty()) {
            EXPECT_NE(source.find(c.include + "\n"), std::string::npos) << c.name << source;
        } else {
            EXPECT_NE(source.find("INCLUDE \"../../"), std::string::npos) << c.name << source;
        }
        // compiled from a folder of its own, with the search folders it was written with
        ProcessOptions options;
        options.workDir = "/";
        options.environment = {"ZEDRAPIN_PATH=" + projectRoot + "/examples"};
        const ProcessResult back = runProcess(ZEDRAPIN, {ZEDRAPIN, written, dir.file("back.rom")}, options);
        ASSERT_EQ(back.status, 0) << c.name << back.out << source;
        EXPECT_TRUE(dir.read("back.rom") == made.image) << c.name;
    }
}

// -o never writes over what it reads: the image, a font, or a file a font includes.
TEST(BildSource, OutputFileNeverReplacesWhatItReads) {
    ScratchDir dir;
    const std::string image(8192, '\x01');
    dir.write("in.rom", image);
    const std::string inner = glyph("'A'", {0x01});
    dir.write("inner.zed", inner);
    dir.write("font.zed", "INCLUDE \"inner.zed\"\n");
    struct Case {
        const char *target;
        const char *message;
    } cases[] = {
        {"in.rom", "ist das gelesene Bild selbst"},
        {"font.zed", "wird von der Schrift"},
        {"inner.zed", "wird von der Schrift"},
    };
    for (const Case &c : cases) {
        const ProcessResult run = runBild({"source", dir.file("in.rom"), dir.file("font.zed"), "-o", dir.file(c.target)});
        EXPECT_EQ(run.status, 2) << c.target;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.target << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.read("in.rom"), image);
        EXPECT_EQ(dir.read("inner.zed"), inner);
        EXPECT_EQ(dir.read("font.zed"), "INCLUDE \"inner.zed\"\n");
    }
}

}  // namespace
