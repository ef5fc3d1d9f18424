// Every example compiles, run as a user runs it: zedrapin as a process,
// started in the project root so that the INCLUDE paths resolve.
#include "tests/examples/fontFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

const std::string projectRoot = PROJECT_ROOT;

struct CompilerRun {
    int status = -1;
    std::string out, err;
    std::vector<std::uint8_t> image;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs zedrapin on a source, from the project root, into a fresh output file.
CompilerRun compile(const std::string &source) {
    char scratch[] = "/tmp/zedrapinExampleXXXXXX";
    const std::string dir = mkdtemp(scratch);
    const std::string image = dir + "/OUT.ROM", out = dir + "/out", err = dir + "/err";
    pid_t child = fork();
    if (child == 0) {
        if (chdir(projectRoot.c_str()) != 0) _exit(120);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(121);
        execl(ZEDRAPIN, ZEDRAPIN, source.c_str(), image.c_str(), static_cast<char *>(nullptr));
        _exit(122);
    }
    CompilerRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = slurp(out);
    run.err = slurp(err);
    const std::string bytes = slurp(image);
    run.image.assign(bytes.begin(), bytes.end());
    for (const std::string &file : {image, out, err}) unlink(file.c_str());
    rmdir(dir.c_str());
    return run;
}

// The section reports of a run, in order.
std::vector<std::string> reports(const std::string &out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("... Schreibe ", 0) == 0) lines.push_back(line);
    return lines;
}

std::string freeLine(const char *section, int capacity, int left) {
    char text[100];
    std::snprintf(text, sizeof text, "... Schreibe %s     Max:%5d Byte   noch  %5d Bytes frei ! ", section, capacity, left);
    return text;
}

std::string emptyLine(const char *section) {
    return std::string("... Schreibe ") + section + "     kein String definiert !";
}

struct Example {
    const char *file;
    std::vector<std::string> reports;  // empty: not ours to pin down, only checked to compile
};

const std::vector<Example> &examples() {
    static const std::vector<Example> table = {
        {"examples/halves.zed", {freeLine("TEXT1", 4096, 3388), freeLine("TEXT2", 4096, 3650)}},
        {"examples/blocks.zed",
         {freeLine("BLOCK1A", 128, 102), freeLine("BLOCK1B", 128, 103), freeLine("BLOCK1C", 256, 167),
          freeLine("BLOCK1D", 512, 393), freeLine("BLOCK1E", 1024, 853), freeLine("BLOCK1F", 2048, 1456),
          freeLine("BLOCK2A", 128, 107), freeLine("BLOCK2B", 128, 71), emptyLine("BLOCK2C"),
          emptyLine("BLOCK2D"), emptyLine("BLOCK2E"), emptyLine("BLOCK2F")}},
        {"examples/umlaute.zed", {freeLine("TEXT1", 4096, 3547), freeLine("TEXT2", 4096, 3785)}},
        {"examples/wide.zed", {freeLine("TEXT1", 4096, 3624), freeLine("TEXT2", 4096, 3917)}},
        {"examples/glyphs.zed", {freeLine("TEXT1", 4096, 3762), freeLine("TEXT2", 4096, 4022)}},
        {"examples/codepage.zed", {freeLine("TEXT1", 4096, 3376), freeLine("TEXT2", 4096, 3372)}},
        {"examples/demo.zed", {}},
        {"examples/demo-digits.zed", {}},
    };
    return table;
}

// Names the example in test output instead of dumping its bytes.
void PrintTo(const Example &example, std::ostream *out) {
    *out << example.file;
}

class EveryExample : public testing::TestWithParam<Example> {};

TEST_P(EveryExample, CompilesToAFullImageWithItsReports) {
    const Example &example = GetParam();
    const CompilerRun run = compile(example.file);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.image.size(), 8192u);
    const std::vector<std::string> got = reports(run.out);
    if (!example.reports.empty()) {
        EXPECT_EQ(got, example.reports) << run.out;
    } else {
        EXPECT_FALSE(got.empty()) << run.out;
        for (const std::string &line : got) EXPECT_EQ(line.find("zu lang"), std::string::npos) << line;
    }
}

std::string exampleName(const testing::TestParamInfo<Example> &info) {
    std::string name = info.param.file;
    name = name.substr(name.rfind('/') + 1);
    name = name.substr(0, name.find('.'));
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
    return out;
}

INSTANTIATE_TEST_SUITE_P(Examples, EveryExample, testing::ValuesIn(examples()), exampleName);

// A new example needs its expected reports here, or it would go untested.
TEST(ExampleTable, NamesEverySourceInTheExamplesFolder) {
    std::set<std::string> listed;
    for (const Example &example : examples()) listed.insert(example.file);
    DIR *dir = opendir((projectRoot + "/examples").c_str());
    ASSERT_NE(dir, nullptr);
    std::set<std::string> found;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".zed") found.insert("examples/" + name);
    }
    closedir(dir);
    EXPECT_EQ(found, listed);
}

// The character table draws every glyph of the font once, in code order, at
// spacing 1: the first half must hold exactly those columns.
TEST(UmlauteExample, DrawsEveryGlyphOfTheFontAsDrawn) {
    const FontFile font = readFont(projectRoot + "/examples/fonts/normal.zed");
    std::vector<int> codes;
    for (int code = 32; code <= 126; ++code) codes.push_back(code);
    for (int code : {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1}) codes.push_back(code);
    std::vector<std::uint8_t> expected;
    for (int code : codes) {
        const FontGlyph *glyph = findGlyph(font, code);
        ASSERT_NE(glyph, nullptr) << code;
        expected.insert(expected.end(), glyph->columns.begin(), glyph->columns.end());
        expected.push_back(0);
    }
    expected.resize(4096, 0);
    const CompilerRun run = compile("examples/umlaute.zed");
    ASSERT_EQ(run.image.size(), 8192u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), run.image.begin()));
}

// Each bundled font, compiled by zedrapin, gives every code from 1 to 255
// exactly the columns its picture draws: codes 1 to 127 in the first half,
// 128 to 255 in the second, at spacing 0, each code named as an escape.
class FontCompile : public testing::TestWithParam<const char *> {};

TEST_P(FontCompile, EveryCodeFrom1To255GivesItsPicture) {
    const std::string fontName = GetParam();
    const FontFile font = readFont(projectRoot + "/examples/fonts/" + fontName);
    std::vector<std::uint8_t> expected;
    std::string text[2];
    for (int code = 1; code <= 255; ++code) {
        const FontGlyph *glyph = findGlyph(font, code);
        ASSERT_NE(glyph, nullptr) << code;
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", code);
        text[code >= 128] += escape;
        if (code == 128) expected.resize(4096, 0);
        expected.insert(expected.end(), glyph->columns.begin(), glyph->columns.end());
    }
    expected.resize(8192, 0);
    char scratch[] = "/tmp/zedrapinFontXXXXXX";
    const std::string dir = mkdtemp(scratch), source = dir + "/allCodes.zed";
    {
        // Compiled in the project root, where the INCLUDE name opens as written.
        std::ofstream out(source, std::ios::binary);
        out << "INCLUDE \"examples/fonts/" << fontName << "\"\nSPACING 0\nTEXT1 \"" << text[0] << "\"\nTEXT2 \""
            << text[1] << "\"\n";
    }
    const CompilerRun run = compile(source);
    unlink(source.c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.image, expected);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontCompile, testing::Values("normal.zed", "wide.zed"));

// Hexadecimal, decimal and octal escapes of the same letters give the same
// bytes: the second half repeats one phrase three times.
TEST(UmlauteExample, ThreeEscapeFormsGiveTheSameColumns) {
    const CompilerRun run = compile("examples/umlaute.zed");
    ASSERT_EQ(run.image.size(), 8192u);
    const std::uint8_t *half = run.image.data() + 4096;
    const int used = 4096 - 3785;  // as its report says
    // The phrase and " - " twice, then the phrase alone.
    const FontFile font = readFont(projectRoot + "/examples/fonts/normal.zed");
    int phrase = 0;
    for (char c : std::string(" - ")) phrase += static_cast<int>(findGlyph(font, c)->columns.size()) + 1;
    const int part = (used + phrase) / 3;
    ASSERT_EQ(part * 3, used + phrase);
    EXPECT_TRUE(std::equal(half, half + part - phrase, half + part));
    EXPECT_TRUE(std::equal(half, half + part - phrase, half + 2 * part));
}

// ---- The typography of the UTF-8 companions, through the compiler ----

// A UTF-8 text with the companion's characters compiles with each bundled
// font, each character drawn with its glyph as the companion draws it.
TEST(FontCompanions, TypographyCompilesWithEachBundledFont) {
    const std::string text = "5,00 € „frisch“ ‚ja‘ – … ‹›";
    for (const std::string name : {"normal", "wide"}) {
        const FontFile font = readFont(projectRoot + "/examples/fonts/" + name + ".zed");
        const FontFile companion = readFont(projectRoot + "/examples/fonts/" + name + "-utf8.zed");
        char scratch[] = "/tmp/zedrapinTypographyXXXXXX";
        const std::string dir = mkdtemp(scratch);
        const std::string source = dir + "/typo.zed";
        std::ofstream(source) << "\xEF\xBB\xBFINCLUDE \"examples/fonts/" + name + ".zed\"\nSPACING 1\nTEXT1 \"" + text + "\"\n";
        const CompilerRun run = compile(source);
        unlink(source.c_str());
        rmdir(dir.c_str());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::vector<std::uint8_t> expected;
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            int code = lead;
            std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
            if (length > 1) code = lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) code = code << 6 | (text[i + k] & 0x3F);
            i += length;
            const FontGlyph *glyph = findGlyph(code < 0x80 ? font : companion, code);
            ASSERT_NE(glyph, nullptr) << name << " " << code;
            expected.insert(expected.end(), glyph->columns.begin(), glyph->columns.end());
            expected.push_back(0);
        }
        ASSERT_EQ(run.image.size(), 8192u);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), run.image.begin())) << name;
    }
}

}  // namespace
