// Statements and glyph pictures, run in process on sources in memory: what
// lands in the glyph and section tables, and which diagnostic ends a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "memorySources.h"
#include "sourceReader.h"

namespace {

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override { useMemorySources(); }
    void TearDown() override { dropMemorySources(); }

    // Reads the source as the main file; gives -1 when it was read to its end.
    int compile(const std::string &source) {
        memoryFiles["main"] = source;
        return runStep([] { compileSource("main"); });
    }
};

std::vector<int> columnsOf(const Glyph *glyph) {
    return std::vector<int>(glyph->columns, glyph->columns + glyph->width);
}

std::vector<int> newestColumns(std::uint8_t code) {
    for (const Glyph *g = glyphTable; g; g = g->next)
        if (g->code == code) return columnsOf(g);
    return {};
}

int glyphCount() {
    int count = 0;
    for (const Glyph *g = glyphTable; g; g = g->next) ++count;
    return count;
}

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
    std::vector<int> columns;
};

TEST_F(DriverTest, RowLinesFollowTheRowRule) {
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
    EXPECT_EQ(sectionTable[sectionText1].text, nullptr) << "a statement inside a picture is not executed";
}

TEST_F(DriverTest, CodesByNumberCharacterAndHexAreTheSameAndTheNewestCounts) {
    ASSERT_EQ(compile("DEFINE 65\n#\n#\n\n\n\n\n\n\n\nDEFINE 'A'\n##\n\n\n\n\n\n\n\n\n"
                      "DEFINE 0x41\n###\n\n.\n\n\n\n\n\n\n"),
              -1);
    EXPECT_EQ(glyphCount(), 3);
    for (const Glyph *g = glyphTable; g; g = g->next) EXPECT_EQ(g->code, 65);
    EXPECT_EQ(newestColumns('A'), (std::vector<int>{2, 0, 0}));
}

TEST_F(DriverTest, SectionsTakeTheSpacingOfTheirOwnStatement) {
    ASSERT_EQ(compile("TEXT1 \"first\"\nSPACING 3\nBLOCK1A \"a\"\nTEXT1 \"again\"\nSPACING 0\nBLOCK2F \"\"\n"
                      "text2 \"AB\\00CD\""),
              -1);
    EXPECT_STREQ(sectionTable[sectionText1].text, "again");
    EXPECT_EQ(sectionTable[sectionText1].spacing, 3);
    EXPECT_EQ(sectionTable[sectionBlock1A].spacing, 3);
    EXPECT_STREQ(sectionTable[13].text, "");
    EXPECT_EQ(sectionTable[13].spacing, 0);
    EXPECT_STREQ(sectionTable[sectionText2].text, "AB");
    EXPECT_EQ(sectionTable[sectionText2].length, 2u);
    EXPECT_EQ(sectionTable[sectionText2].spacing, 0);
    EXPECT_EQ(sectionTable[3].text, nullptr);
    EXPECT_EQ(sectionTable[3].spacing, 1);
}

struct DiagnosticCase {
    const char *name;
    std::string source;
    const char *expectedErr;
    int status;
};

TEST_F(DriverTest, MalformedStatementsEndWithTheirDiagnostic) {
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
        useMemorySources();
        EXPECT_EQ(compile(c.source), c.status) << c.name;
        EXPECT_EQ(captured.err, c.expectedErr) << c.name;
    }
}

TEST_F(DriverTest, HeaderWidthStopsAt65535) {
    std::string widest = "DEFINE 1\n" + std::string(65535, '#') + "\n" + std::string(70000, '.') + "\n";
    ASSERT_EQ(compile(widest), -1) << captured.err;
    ASSERT_NE(glyphTable, nullptr);
    EXPECT_EQ(glyphTable->width, 65535);
    EXPECT_EQ(glyphTable->columns[65534], 1);

    useMemorySources();
    EXPECT_EQ(compile("DEFINE 1\n" + std::string(65536, '#') + "\n"), 1);
    EXPECT_EQ(captured.err, "File: main Ze: 2  Sp: 65536 -> Zeichenbuffer \xc3\xbc" "berlauf\n");
    EXPECT_EQ(glyphTable, nullptr);
}

TEST_F(DriverTest, IncludedFileEndingInsideAPictureLeavesTheRestDark) {
    memoryFiles["inc"] = "DEFINE 1\n##\n##";
    ASSERT_EQ(compile("INCLUDE \"inc\"\nTEXT1 \"A\""), -1) << captured.err;
    EXPECT_EQ(newestColumns(1), (std::vector<int>{1, 1}));
    EXPECT_STREQ(sectionTable[sectionText1].text, "A");
    EXPECT_EQ(captured.out, "\n\nLese Inputfile\n\nOpen inc \n\n... FILEENDE  inc \n... FILEENDE  main \n");
}

TEST_F(DriverTest, SelfIncludeStopsAtTheDepthLimit) {
    EXPECT_EQ(compile("// again\nINCLUDE \"main\"\n"), 7);
    EXPECT_EQ(captured.err, "File: main Ze: 3  Sp: 1 -> zu wenig Speicher vorhanden\n");
    EXPECT_EQ(memoryFileStats.opened.size(), 1000u);
    EXPECT_EQ(memoryFileStats.mostOpen, 1000);
}

}  // namespace
