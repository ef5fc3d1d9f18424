// Statements and glyph pictures, compiled in process through the compiler's
// entry point on sources in memory: the glyphs and section texts of the
// result, which diagnostic ends a run, and the entry point's own rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/zedrapin.h"
#include "tests/compiler/memorySources.h"

using namespace vikoran;
using namespace vikoran::zedrapin;

namespace {

// The fixture keeps the latest compile in result, and newestColumns and section only read from
// there, so they answer for whichever run came last. Several tests rely on that and look at the
// last case after their loop has ended.
class DriverTest : public ::testing::Test {
protected:
    CompileResult result;

    void SetUp() override { useMemorySources(); }
    void TearDown() override { dropMemorySources(); }

    // Reads the source as the main file; gives -1 when it was read to its
    // end, otherwise the status of the run. What it printed is in captured.
    int compile(const std::string &source) {
        memoryFiles["main"] = source;
        CompileOptions options;
        // With this goal a run ends once the source has been read, so a text whose characters have
        // no glyph still counts as success. The check goal used further down gives 255 for the
        // same kind of source.
        options.goal = CompileGoal::read;
        // Without keep the report and glyph lists of the result stay empty, and both the replay
        // below and newestColumns depend on them.
        options.keep = true;
        result = compileSources({CompileSource::named, "main", {}}, options);
        // The kept lines are sorted back into the two streams and each gets its line end. Order
        // within a stream survives, but how the two streams were interleaved does not.
        for (const ReportLine &line : result.report)
            (line.stream == ConsoleStream::out ? captured.out : captured.err) += line.text + "\n";
        return result.status == 0 ? -1 : result.status;
    }
    std::vector<int> newestColumns(char32_t code) const {
        // The first match wins, which gives the newest definition because the list runs from
        // newest to oldest. A code without a glyph gives an empty vector. The bytes are widened to
        // int so that they compare with plain number lists.
        for (const CompiledGlyph &g : result.glyphs)
            if (g.code == code) return std::vector<int>(g.columns.begin(), g.columns.end());
        return {};
    }
    // The reference points into result, so the next compile or assignment to result makes it
    // stale.
    const CompiledSection &section(int index) const { return result.sections[index]; }
};

// The picture is five columns wide. Row 1 lights bit 0 of every column, and rows 2 to 7 light bits
// 1 to 6 of the middle one, giving 0x01 | 0x7E = 0x7F there. The closing empty line is row 8.
const std::string letterT =
    "DEFINE 84\n"
    "#####\n"
    "#####\n"
    "  #\n  #\n  #\n  #\n  #\n  #\n"
    "\n";

TEST_F(DriverTest, GlyphPictureBecomesColumnBytes) {
    ASSERT_EQ(compile(letterT), -1);
    EXPECT_EQ(newestColumns('T'), (std::vector<int>{0x01, 0x01, 0x7F, 0x01, 0x01}));
}

struct PictureCase {
    const char *name;
    std::string source;
    // One byte for each # of the header, left to right, with bit 0 for the top row.
    std::vector<int> columns;
};

TEST_F(DriverTest, RowLinesFollowTheRowRule) {
    // In the short rows case, column 1 is lit in rows 1 to 3 (1+2+4=7), column 2 in rows 2 and 3
    // (6) and column 3 in row 3 only (4). The code 0 case passes its length of 24, because the
    // string constructor would otherwise stop at the embedded zero.
    const PictureCase cases[] = {
        {"every non-blank lights, tab and blanks are dark", "DEFINE 1\n####\n.*#1\n \t\v\f\n\n\n\n\n\n\n",
         {1, 1, 1, 1}},
        {"characters beyond the width are ignored", "DEFINE 1\n##\n#####\n\n\n\n\n\n\n\n", {1, 1}},
        {"short rows leave columns dark", "DEFINE 1\n###\n#\n##\n###\n\n\n\n\n\n", {7, 6, 4}},
        {"bit 7 is the bottom row", "DEFINE 1\n#\n\n\n\n\n\n\n\n#\n", {0x80}},
        {"code 0 stops the row", std::string("DEFINE 1\n###\n#\0#\n\n\n\n\n\n\n\n", 24), {1, 0, 0}},
        {"remark after the header and comment after the code", "DEFINE 1 // the code\n##### a remark\n#####\n",
         {1, 1, 1, 1, 1}},
        {"code on the next line, a run of # on its line ignored", "DEFINE\n1 ###\n##\n.\n.\n", {3, 0}},
        {"file ends inside the picture", "DEFINE 1\n##\n##\n##\n##", {7, 7}},
        {"eight row lines whatever they hold", "DEFINE 1\n##\n#\n#\n#\nTEXT1 \"A\"\n", {0x0F, 0x08}},
    };
    for (const PictureCase &c : cases) {
        useMemorySources();
        EXPECT_EQ(compile(c.source), -1) << c.name << captured.err;
        EXPECT_EQ(newestColumns(1), c.columns) << c.name;
    }
    // This looks at the last case of the table, so that case has to stay last. Its TEXT1 line is
    // taken as row 4, where T and E light both columns: 1+2+4+8=0x0F and 0x08.
    EXPECT_FALSE(section(sectionText1).hasText) << "a statement inside a picture is not executed";
}

TEST_F(DriverTest, CodesByNumberCharacterAndHexAreTheSameAndTheNewestCounts) {
    ASSERT_EQ(compile("DEFINE 65\n#\n#\n\n\n\n\n\n\n\nDEFINE 'A'\n##\n\n\n\n\n\n\n\n\n"
                      "DEFINE 0x41\n###\n\n.\n\n\n\n\n\n\n"),
              -1);
    // A later definition does not replace an earlier one; the three stay in the list side by side.
    EXPECT_EQ(result.glyphs.size(), 3u);
    for (const CompiledGlyph &g : result.glyphs) EXPECT_EQ(g.code, 65u);
    EXPECT_EQ(newestColumns('A'), (std::vector<int>{2, 0, 0}));
}

TEST_F(DriverTest, SectionsTakeTheSpacingOfTheirOwnStatement) {
    ASSERT_EQ(compile("TEXT1 \"first\"\nSPACING 3\nBLOCK1A \"a\"\nTEXT1 \"again\"\nSPACING 0\nBLOCK2F \"\"\n"
                      "text2 \"AB\\00CD\""),
              -1);
    // The second TEXT1 replaces the first text and takes the spacing in force at that moment, 3
    // instead of the initial 1.
    EXPECT_EQ(section(sectionText1).text, "again");
    EXPECT_EQ(section(sectionText1).spacing, 3);
    EXPECT_EQ(section(sectionBlock1A).spacing, 3);
    // Index 13 is BLOCK2F. An empty string still counts as a text, unlike a section that no
    // statement has named.
    EXPECT_TRUE(section(13).hasText);
    EXPECT_EQ(section(13).text, "");
    EXPECT_EQ(section(13).spacing, 0);
    // The escape \00 yields code 0, which ends the text, so CD is dropped from both the text and
    // its codes.
    EXPECT_EQ(section(sectionText2).text, "AB");
    EXPECT_EQ(section(sectionText2).codes, (std::vector<char32_t>{'A', 'B'}));
    EXPECT_EQ(section(sectionText2).spacing, 0);
    EXPECT_FALSE(section(3).hasText);
    // SPACING 0 was the last one read, yet a section without a statement keeps the initial 1:
    // spacing is stored by the section's own statement, not filled in at the end.
    EXPECT_EQ(section(3).spacing, 1);
}

struct DiagnosticCase {
    const char *name;
    std::string source;
    const char *expectedErr;
    int status;
};

TEST_F(DriverTest, MalformedStatementsEndWithTheirDiagnostic) {
    // The position is where the reader stood when it gave up, usually just past the offending
    // token: 12 fills columns 1 and 2 and is reported at 3. Some literals are split after a hex
    // escape because a following letter such as e would be taken as another hex digit.
    const DiagnosticCase cases[] = {
        {"number where a statement begins", "12", "File: main Ze: 1  Sp: 3 -> Syntax Error\n", 9},
        {"string where a statement begins", "\"x\"\n", "File: main Ze: 2  Sp: 1 -> Syntax Error\n", 9},
        {"misspelt keyword", "TEXT3 \"x\"", "File: main Ze: 1  Sp: 6 -> Syntax Error\n", 9},
        {"comment before a section string", "TEXT1 /* */ \"x\"", "File: main Ze: 1  Sp: 12 -> erwarte String\n", 10},
        {"include without string", "INCLUDE x", "File: main Ze: 1  Sp: 10 -> erwarte String\n", 10},
        {"comment before the code", "DEFINE // c\n65", "File: main Ze: 2  Sp: 1 -> erwarte ASCII - Code\n", 11},
        {"string as the code", "DEFINE \"A\"", "File: main Ze: 1  Sp: 11 -> erwarte ASCII - Code\n", 11},
        {"header begins with a blank", "DEFINE 1\n ##\n", "File: main Ze: 2  Sp: 1 -> erwarte # - Zeichen\n", 12},
        {"empty line before the header", "DEFINE 1\n\n##\n", "File: main Ze: 3  Sp: 0 -> erwarte # - Zeichen\n", 12},
        {"header missing at the end", "DEFINE 1", "File: main Ze: 1  Sp: 10 -> erwarte # - Zeichen\n", 12},
        {"comment before the spacing", "SPACING /**/ 2", "File: main Ze: 1  Sp: 13 -> erwarte Zahl\n", 13},
        {"word as the spacing", "SPACING two", "File: main Ze: 1  Sp: 12 -> erwarte Zahl\n", 13},
        {"code above 255", "DEFINE 256", "File: main Ze: 1  Sp: 10 -> Zahl gr\xc3\xb6\xc3\x9f" "er 255\n", 5},
    };
    for (const DiagnosticCase &c : cases) {
        // The error text is compared as a whole, so output left by the previous case would make
        // this one fail.
        useMemorySources();
        EXPECT_EQ(compile(c.source), c.status) << c.name;
        EXPECT_EQ(captured.err, c.expectedErr) << c.name;
    }
}

TEST_F(DriverTest, HeaderWidthStopsAt65535) {
    // The row line is longer than the header on purpose: its surplus characters must be dropped,
    // while the last real column, index 65534, is still lit.
    std::string widest = "DEFINE 1\n" + std::string(65535, '#') + "\n" + std::string(70000, '.') + "\n";
    ASSERT_EQ(compile(widest), -1) << captured.err;
    ASSERT_EQ(result.glyphs.size(), 1u);
    ASSERT_EQ(result.glyphs[0].columns.size(), 65535u);
    EXPECT_EQ(result.glyphs[0].columns[65534], 1);

    useMemorySources();
    EXPECT_EQ(compile("DEFINE 1\n" + std::string(65536, '#') + "\n"), 1);
    EXPECT_EQ(captured.err, "File: main Ze: 2  Sp: 65536 -> Zeichenbuffer \xc3\xbc" "berlauf\n");
    // The glyph whose header overflowed leaves no half-built entry behind.
    EXPECT_TRUE(result.glyphs.empty());
}

TEST_F(DriverTest, IncludedFileEndingInsideAPictureLeavesTheRestDark) {
    memoryFiles["inc"] = "DEFINE 1\n##\n##";
    ASSERT_EQ(compile("INCLUDE \"inc\"\nTEXT1 \"A\""), -1) << captured.err;
    // Only row 1 was read before the include ended. The TEXT1 line of the including file is not
    // taken as row 2 but executed as a statement, as the next check shows.
    EXPECT_EQ(newestColumns(1), (std::vector<int>{1, 1}));
    EXPECT_EQ(section(sectionText1).text, "A");
    EXPECT_EQ(captured.out, "\n\nLese Inputfile\n\nOpen inc \n\n... FILEENDE  inc \n... FILEENDE  main \n");
}

TEST_F(DriverTest, SelfIncludeStopsAtTheDepthLimit) {
    EXPECT_EQ(compile("// again\nINCLUDE \"main\"\n"), 7);
    EXPECT_EQ(captured.err, "File: main Ze: 3  Sp: 1 -> zu wenig Speicher vorhanden\n");
    // The main file counts too: main and 999 nested includes make 1000, and the next include is
    // refused before the opener is asked for it.
    EXPECT_EQ(memoryFileStats.opened.size(), 1000u);
    EXPECT_EQ(memoryFileStats.mostOpen, 1000);
}

// The failure of a run as a record: where, which number, what it said.
TEST_F(DriverTest, ACheckGivesTheImageOrTheFailureAsARecord) {
    // A glyph of 5000 columns cannot fit the 4096 bytes of TEXT1, which forces the overflow case.
    const std::string wide = "DEFINE 'A'\n" + std::string(5000, '#') + "\n#\n\n\n\n\n\n\n\n";
    const struct {
        const char *name;
        std::string source;
        int status;
        // Failures that have no place in a source carry line, column and number 0 and end with
        // 255. For a source error the number equals the status.
        CompileDiagnostic diagnostic;
    } cases[] = {
        {"source error in an include", "INCLUDE \"inc\"\n", 9,
         {"inc", 2, 3, 9, "Syntax Error", "File: inc Ze: 2  Sp: 3 -> Syntax Error\n"}},
        {"file not found", "INCLUDE \"gone\"", 255,
         {"gone", 0, 0, 0, "konnte nicht ge\xc3\xb6" "ffnet werden", "File: gone konnte nicht ge\xc3\xb6" "ffnet werden\n"}},
        {"no glyph", "TEXT1 \"A\"", 255,
         {"", 0, 0, 0, "Zeichen 65 'A' nicht in Zeichentabelle", "Zeichen 65 'A' nicht in Zeichentabelle\n"}},
        {"section too long", wide + "TEXT1 \"A\"", 255,
         {"", 0, 0, 0, "Outputfile nicht angelegt", "Error:  Outputfile nicht angelegt \n"}},
        {"an image", letterT + "TEXT2 \"TT\"", 0, {}},
    };
    for (const auto &c : cases) {
        useMemorySources();
        memoryFiles["main"] = c.source;
        memoryFiles["inc"] = "// first line\n12";
        CompileOptions options;
        options.goal = CompileGoal::check;
        // Since keep is not set, the messages go straight to the captured streams and the report
        // stays empty; both are checked below.
        result = compileSources({CompileSource::named, "main", {}}, options);
        EXPECT_EQ(result.status, c.status) << c.name;
        const CompileDiagnostic &d = result.diagnostic;
        EXPECT_EQ(d.file, c.diagnostic.file) << c.name;
        EXPECT_EQ(d.line, c.diagnostic.line) << c.name;
        EXPECT_EQ(d.column, c.diagnostic.column) << c.name;
        EXPECT_EQ(d.number, c.diagnostic.number) << c.name;
        EXPECT_EQ(d.text, c.diagnostic.text) << c.name;
        EXPECT_EQ(d.shown, c.diagnostic.shown) << c.name;
        EXPECT_EQ(result.imageDrawn, c.status == 0) << c.name;
        EXPECT_TRUE(result.report.empty() && result.glyphs.empty()) << "printed, not kept: " << c.name;
        EXPECT_NE(captured.out.find("Lese Inputfile"), std::string::npos) << c.name;
    }
    // The last case drew TT at the start of the second half, offset 4096. Each T takes five
    // columns and one dark column for the initial spacing of 1, so the second begins at
    // 4096+6=4102.
    const std::uint8_t t[] = {0x01, 0x01, 0x7F, 0x01, 0x01, 0};
    EXPECT_EQ(0, std::memcmp(result.image + 4096, t, sizeof t));
    EXPECT_EQ(0, std::memcmp(result.image + 4102, t, sizeof t));

    // The next compile starts empty: the glyph of the last one is gone.
    EXPECT_EQ(compile("TEXT1 \"T\""), -1);
    // The sources in memory were not reset in between, so an empty list shows that the compiler
    // itself dropped the T of the previous run.
    EXPECT_TRUE(result.glyphs.empty());
}

// A text in memory is compiled as the file it names; a file by its whole
// path keeps that path in its reports, where the command line's name is cut.
TEST_F(DriverTest, ATextOrALongPathFindsItsIncludesBesideIt) {
    // The INCLUDE below says only inc, so it is found only if the folder of the including text is
    // put before the name.
    memoryFiles["dir/inc"] = letterT;
    CompileOptions options;
    options.goal = CompileGoal::check;
    options.keep = true;
    result = compileSources({CompileSource::text, "dir/main.zed", "INCLUDE \"inc\"\nTEXT1 \"T\"\n"}, options);
    EXPECT_EQ(result.status, 0) << result.diagnostic.shown;
    EXPECT_EQ(memoryFileStats.opened, (std::vector<std::string>{"dir/inc"}));  // the text itself is no file
    EXPECT_EQ(newestColumns('T'), (std::vector<int>{0x01, 0x01, 0x7F, 0x01, 0x01}));
    EXPECT_EQ(result.report.back().text, "... Schreibe BLOCK2F     kein String definiert !");

    // Ninety characters exceed the 80 at which a named source is cut, so the two kinds of source
    // give different results for the same path.
    const std::string folder = std::string(90, 'd');
    memoryFiles[folder + "/main.zed"] = "INCLUDE \"inc\"\n12";
    memoryFiles[folder + "/inc"] = "";
    result = compileSources({CompileSource::file, folder + "/main.zed", {}}, options);
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.diagnostic.file, folder + "/main.zed");
    EXPECT_EQ(result.diagnostic.shown, "File: " + folder + "/main.zed Ze: 2  Sp: 3 -> Syntax Error\n");
    bool includeEnded = false;
    // The end message shows the name as written in the INCLUDE statement, not the path it was
    // found under.
    for (const ReportLine &line : result.report) includeEnded = includeEnded || line.text == "... FILEENDE  inc ";
    EXPECT_TRUE(includeEnded);

    result = compileSources({CompileSource::named, folder + "/main.zed", {}}, options);
    EXPECT_EQ(result.status, 255);
    // The cut name consists of the first 80 characters of the folder and matches no file in
    // memory, hence the 255.
    EXPECT_EQ(result.diagnostic.file, folder.substr(0, 80));
    EXPECT_NE(sourceOpener, nullptr) << "the caller's opener stays in place";
}

}  // namespace
