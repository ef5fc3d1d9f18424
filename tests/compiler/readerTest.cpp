// The source reader: DOS text rules, positions, the include stack, the
// token buffer's limit and the diagnostic line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/sourceReader.h"
#include "tests/compiler/memorySources.h"

using namespace vikoran;
using namespace vikoran::zedrapin;

namespace {

// Each test starts with no memory files, empty captures and a reset compiler.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { useMemorySources(); }
    void TearDown() override { dropMemorySources(); }
};

// Writes the lookahead as character@line:column, for example "A@1:1" or "LF@2:0". Characters of a
// UTF-8 source appear as "u" and their code, other unprintable ones as "#" and their number. A
// blank becomes "#32", so a description itself contains no space, and traces can use spaces as
// separators.
std::string describeLookahead() {
    std::string text;
    if (reader.lookahead == endOfFile) text = "EOF";
    else if (reader.lookahead == '\n') text = "LF";
    else if (isUtf8Char(reader.lookahead)) text = "u" + std::to_string(glyphCodeOfChar(reader.lookahead));
    else if (reader.lookahead > ' ' && reader.lookahead < 127) text = std::string(1, static_cast<char>(reader.lookahead));
    else text = "#" + std::to_string(reader.lookahead);
    return text + "@" + std::to_string(reader.line) + ":" + std::to_string(reader.column);
}

// The lookahead after startReader and after each of the next reads.
std::string trace(const std::string &source, int reads) {
    memoryFiles["main"] = source;
    std::string text;
    // A diagnostic would end the step early and leave text short; the check for -1 below tells
    // that apart from a wrong trace.
    int status = runStep([&] {
        startReader("main");
        text = describeLookahead();
        for (int i = 0; i < reads; ++i) {
            readChar();
            text += " " + describeLookahead();
        }
    });
    EXPECT_EQ(status, -1);
    return text;
}

struct TraceCase {
    const char *name;
    std::string source;
    int reads;
    const char *expected;
};

// The position belongs to the lookahead, and a line feed already counts as column 0 of the line it
// begins: in "AB\nCD" it stands at 2:0 and C at 2:1. Reading on at the end of the file keeps
// giving endOfFile while the column goes on counting, as in EOF@2:3 EOF@2:4.
TEST_F(ReaderTest, DeliversCharactersWithLineAndColumnUnderDosTextRules) {
    // Sources with a zero byte need the explicit length, or the string would stop there. Literals
    // are split behind \x1a because a following A or C would be taken as a further hex digit.
    const TraceCase cases[] = {
        {"line feed begins the next line at column 0", "AB\nCD", 6,
         "A@1:1 B@1:2 LF@2:0 C@2:1 D@2:2 EOF@2:3 EOF@2:4"},
        {"carriage return before line feed is dropped", "AB\r\nCD", 6,
         "A@1:1 B@1:2 LF@2:0 C@2:1 D@2:2 EOF@2:3 EOF@2:4"},
        {"carriage return inside a line is not seen", "A\rB\r", 2, "A@1:1 B@1:2 EOF@1:3"},
        {"runs of carriage returns", "\r\r\n\r", 2, "LF@2:0 EOF@2:1 EOF@2:2"},
        {"byte 26 ends the file", std::string("AB\x1a" "CD\n", 6), 3, "A@1:1 B@1:2 EOF@1:3 EOF@1:4"},
        {"byte 26 first", std::string("\x1a" "A", 2), 1, "EOF@1:1 EOF@1:2"},
        {"empty file", "", 2, "EOF@1:1 EOF@1:2 EOF@1:3"},
        {"code 0, high codes and tabs are characters", std::string("\0\xff\t\x81", 4), 4,
         "#0@1:1 #255@1:2 #9@1:3 #129@1:4 EOF@1:5"},
        {"empty lines", "\n\n", 2, "LF@2:0 LF@3:0 EOF@3:1"},
    };
    for (const TraceCase &c : cases) {
        EXPECT_EQ(trace(c.source, c.reads), c.expected) << c.name;
        // Puts the reader back to its start, so that each case begins at 1:1 with no file left
        // open.
        dropMemorySources();
        useMemorySources();
    }
}

// In a UTF-8 file each character is one code page 437 code with one column,
// however many bytes it takes; the byte order mark is no character.
TEST_F(ReaderTest, Utf8CharactersAreOneCodeAndOneColumnEach) {
    // option is the argument of readSourcesAsUtf8; a byte order mark switches to UTF-8 even
    // without it. Characters outside the code page give their Unicode number plus 256, which keeps
    // them apart from the 256 codes: U+20AC is 8364 and appears as u8620, U+00A9 is 169 and
    // appears as u425. Graphics such as U+25D9 have code 10 yet are not taken for a line feed,
    // hence u10 and not LF.
    const struct {
        const char *name;
        std::string source;
        bool option;
        int reads;
        const char *expected;
    } cases[] = {
        {"two-byte letters", "a\xC3\xBC\n\xC3\x9F", true, 4, "a@1:1 u129@1:2 LF@2:0 u225@2:1 EOF@2:2"},
        {"three-byte block characters", "\xE2\x96\x88\xE2\x96\x80#", true, 3, "u219@1:1 u223@1:2 #@1:3 EOF@1:4"},
        {"carriage returns are still dropped", "\xC3\xA4\r\n\xC3\xB6", true, 2, "u132@1:1 LF@2:0 u148@2:1"},
        {"a mark without the option", "\xEF\xBB\xBF\xC3\xBC", false, 1, "u129@1:1 EOF@1:2"},
        {"graphics of the control codes: no blank, line end or end",
         "\xE2\x97\x8B\xE2\x97\x99\xE2\x99\xAA\xE2\x86\x92\xE2\x8C\x82x", true, 5,
         "u9@1:1 u10@1:2 u13@1:3 u26@1:4 u127@1:5 x@1:6"},
        {"characters outside the code page", "\xE2\x82\xAC\xC2\xA9\xE2\x90\x80", true, 3,
         "u8620@1:1 u425@1:2 u9472@1:3 EOF@1:4"},
        {"a mark with the option", "\xEF\xBB\xBF" "A", true, 1, "A@1:1 EOF@1:2"},
        {"no mark, no option: bytes", "\xC3\xBC", false, 2, "#195@1:1 #188@1:2 EOF@1:3"},
    };
    for (const auto &c : cases) {
        // Set for each case, on or off, before trace starts the reader.
        readSourcesAsUtf8(c.option);
        EXPECT_EQ(trace(c.source, c.reads), c.expected) << c.name;
        dropMemorySources();
        useMemorySources();
    }
}

TEST_F(ReaderTest, LineNumbersDoNotWrapAt65536) {
    std::string source(70000, '\n');
    source += "X";
    memoryFiles["main"] = source;
    int status = runStep([] {
        startReader("main");
        while (reader.lookahead != 'X') readChar();
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(reader.line, 70001u);
    EXPECT_EQ(reader.column, 1u);
}

struct SkipCase {
    const char *name;
    std::string source;
    // Reads made before skipLine, which place the lookahead inside the line.
    int readsFirst;
    const char *expected;
};

// The results fit a skip that runs to the line feed or the end of the file and then reads once
// more. For "AB" the end is at 1:3 and the extra read gives 1:4; for an empty file it moves from
// 1:1 to 1:2. When the lookahead is the line feed already, only the one read is left, so the next
// line is not lost.
TEST_F(ReaderTest, SkipLineMovesToTheFirstCharacterOfTheNextLine) {
    const SkipCase cases[] = {
        {"from the line's start", "AB\nCD", 0, "C@2:1"},
        {"from the line feed itself", "AB\nCD", 2, "C@2:1"},
        {"onto an empty line", "A\n\nB", 0, "LF@3:0"},
        {"last line without line feed", "AB", 0, "EOF@1:4"},
        {"last line with line feed", "AB\n", 0, "EOF@2:1"},
        {"at the end already", "", 0, "EOF@1:2"},
    };
    for (const SkipCase &c : cases) {
        memoryFiles["main"] = c.source;
        std::string text;
        // The status is not checked: a step that ended early would leave text empty, which matches
        // no expected value.
        runStep([&] {
            startReader("main");
            for (int i = 0; i < c.readsFirst; ++i) readChar();
            skipLine();
            text = describeLookahead();
        });
        EXPECT_EQ(text, c.expected) << c.name;
        dropMemorySources();
        useMemorySources();
    }
}

TEST_F(ReaderTest, SkipBlanksReadsAtLeastOnce) {
    memoryFiles["main"] = "A \t\n\v\f B";
    std::string text;
    runStep([&] {
        startReader("main");
        skipBlanks();
        text = describeLookahead();
        skipBlanks();
        text += " " + describeLookahead();
    });
    EXPECT_EQ(text, "B@2:4 EOF@2:5");
}

// Reads the whole main file, including "inc" once when the main file's
// lookahead is its entry number includeAt (the final end of file counts as
// an entry too); gives the trace of the main file's lookaheads only.
std::string traceWithInclude(const std::string &source, int includeAt, std::string &included) {
    memoryFiles["main"] = source;
    memoryFiles["inc"] = "x\r\ny";
    std::string text;
    included.clear();
    int status = runStep([&] {
        startReader("main");
        for (int i = 0;; ++i) {
            // With includeAt -1 this is never true, and the result is the plain trace to compare
            // with.
            if (i == includeAt) {
                pushSource("inc");
                // Leaves the lookahead at the included file's end, so popSource has to bring back
                // the main file's own character and position.
                while (reader.lookahead != endOfFile) {
                    included += describeLookahead() + " ";
                    readChar();
                }
                popSource();
            }
            // Described only after the include, so a character lost or repeated by popSource
            // changes the trace.
            text += describeLookahead() + " ";
            // The end of file gets its entry before the loop stops, which makes an include at that
            // last entry possible.
            if (reader.lookahead == endOfFile) break;
            readChar();
        }
    });
    EXPECT_EQ(status, -1);
    return text;
}

TEST_F(ReaderTest, SuspendedFileResumesAtTheSameCharacterLineAndColumn) {
    std::string big;
    // Mixes line ends, lone carriage returns and letters into 23065 bytes, far more than the short
    // sources, so that suspending also happens deep inside a file.
    for (int i = 0; i < 12000; ++i) big += (i % 7 == 0) ? "\r\n" : (i % 11 == 0 ? "\r" : "ab");
    const std::string sources[] = {
        "AB\nCD",
        "AB\r\nCD\r\n\r\nE",
        "\r\r\nX\r",
        std::string("AB\x1a" "CD", 5),
        "last line without line feed",
        "",
        big,
    };
    for (const std::string &source : sources) {
        std::string plain;
        std::string expected = traceWithInclude(source, -1, plain);
        // Each entry ends with one space and contains none, so the spaces count the entries.
        int entries = static_cast<int>(std::count(expected.begin(), expected.end(), ' '));
        std::vector<int> points;
        // Short sources are suspended at every entry. The big one has 20416 entries and is tried
        // at every 997th, which gives 21 points, and at its last.
        for (int at = 0; at < entries; at += entries > 200 ? 997 : 1) points.push_back(at);
        if (points.back() != entries - 1) points.push_back(entries - 1);  // suspended at the end
        for (int at : points) {
            std::string included;
            EXPECT_EQ(traceWithInclude(source, at, included), expected) << "include at " << at;
            EXPECT_EQ(included, "x@1:1 LF@2:0 y@2:1 ");
            // Stops at the first difference, since the next points would print the same long
            // traces again.
            if (HasFailure()) return;
        }
    }
}

// A suspended file stays open and goes on where it stopped: each file is
// opened once, so that a pipe can include files too.
TEST_F(ReaderTest, SuspendedFilesStayOpenAndAreOpenedOnce) {
    memoryFiles["main"] = "m";
    memoryFiles["b"] = "b";
    memoryFiles["c"] = "c";
    int status = runStep([] {
        startReader("main");
        pushSource("b");
        pushSource("c");
        EXPECT_EQ(currentFileName(), std::string("c"));
        popSource();
        EXPECT_EQ(currentFileName(), std::string("b"));
        EXPECT_EQ(reader.lookahead, 'b');
        popSource();
        EXPECT_EQ(reader.lookahead, 'm');
        // Popping the outermost file leaves no source open and endOfFile as lookahead.
        popSource();
        EXPECT_FALSE(sourceOpen());
        EXPECT_EQ(reader.lookahead, endOfFile);
    });
    EXPECT_EQ(status, -1);
    // A reader that closed a suspended file and opened it again would show fewer files open at
    // once and list "main" or "b" twice in opened.
    EXPECT_EQ(memoryFileStats.mostOpen, 3);
    EXPECT_EQ(memoryFileStats.openNow, 0);
    EXPECT_EQ(memoryFileStats.opened, (std::vector<std::string>{"main", "b", "c"}));
}

// Opens a terminal as a source without making it the process's own.
std::FILE *openTerminal(const char *name) {
    int fd = open(name, O_RDONLY | O_NOCTTY);
    return fd < 0 ? nullptr : fdopen(fd, "rb");
}

// On a terminal the end of the file is one Ctrl-D, a read of no bytes:
// what is typed behind it is not read.
TEST_F(ReaderTest, ATerminalSourceEndsAtTheFirstCtrlD) {
    // The test holds the master side and plays the person typing; the reader opens the other side
    // by its name.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string terminal = ptsname(master);
    // A reader that reads on behind the first end of file takes the second line.
    const std::string typed = "AB\n\x04" "CD\n\x04\x04";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // Replaces the opener that SetUp installed; TearDown clears it again.
    sourceOpener = openTerminal;
    std::string text;
    int status = runStep([&] {
        startReader(terminal.c_str());
        while (reader.lookahead != endOfFile) {
            text += describeLookahead() + " ";
            readChar();
        }
    });
    resetReader();
    close(master);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(text, "A@1:1 B@1:2 LF@2:0 ");
}

TEST_F(ReaderTest, LongNamesAreCutTo80Characters) {
    std::string longName(100, 'n');
    std::string cut(80, 'n');
    // Only the cut name exists, so the open succeeds only if the opener is given exactly 80
    // characters.
    memoryFiles[cut] = "A";
    int status = runStep([&] {
        startReader(longName.c_str());
        EXPECT_EQ(currentFileName(), cut);
        EXPECT_EQ(reader.lookahead, 'A');
    });
    EXPECT_EQ(status, -1);

    std::string missing = std::string(90, 'm');
    // This failure ends the run with status 255 and is printed to standard output, with the name
    // cut in the message too.
    status = runStep([&] { pushSource(missing.c_str()); });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(captured.out, "\nFile: " + std::string(80, 'm') + " konnte nicht ge\xc3\xb6" "ffnet werden\n");
    EXPECT_EQ(captured.err, "");
}

// The opened stream holds its own copy of the bytes. A reader that opened "main" again by name on
// popSource would go on with the new contents and show Y in place of B.
TEST_F(ReaderTest, AFileReplacedWhileSuspendedGoesOnAsItWasOpened) {
    memoryFiles["main"] = "AB";
    memoryFiles["inc"] = "";
    std::string text;
    int status = runStep([&] {
        startReader("main");
        pushSource("inc");
        memoryFiles["main"] = "XY";
        popSource();
        text = describeLookahead();
        readChar();
        text += " " + describeLookahead();
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(text, "A@1:1 B@1:2");
    EXPECT_EQ(captured.out, "\n");
}

TEST_F(ReaderTest, IncludeStackHoldsAtMost1000Files) {
    memoryFiles["self"] = "s\n";
    int status = runStep([] {
        startReader("self");
        // startReader opened the first file, so counting from 1 brings the total to exactly the
        // limit.
        for (int i = 1; i < includeDepthLimit; ++i) pushSource("self");
        EXPECT_EQ(memoryFileStats.openNow, 1000);
        readChar();
        pushSource("self");
    });
    EXPECT_EQ(status, 7);
    EXPECT_EQ(captured.err, "File: self Ze: 2  Sp: 0 -> zu wenig Speicher vorhanden\n");
    // The 1001st file is refused before it is opened, or the peak would be 1001.
    EXPECT_EQ(memoryFileStats.mostOpen, 1000);
}

TEST_F(ReaderTest, TokenBufferTakesAt1001Characters) {
    memoryFiles["main"] = std::string(2000, 'a');
    int status = runStep([] {
        startReader("main");
        clearToken();
        // Fills the buffer to its last place; the terminating zero has one more place behind it.
        for (int i = 0; i < 1001; ++i) appendChar('z');
        EXPECT_EQ(tokenLength(), 1001);
        EXPECT_EQ(tokenText[1001], 0);
        dropLastChar();
        // A zero can be part of a token: the length stays 1000, so it is counted and not found by
        // searching for the terminator.
        setLastChar(0);
        EXPECT_EQ(tokenLength(), 1000);
        EXPECT_EQ(tokenText[999], 0);
        // Stores the lookahead as character 1001 and reads the next one, moving to column 2. The
        // second call fails before it reads, so the diagnostic still says column 2.
        storeChar();
        EXPECT_EQ(tokenLength(), 1001);
        storeChar();
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(captured.err, "File: main Ze: 1  Sp: 2 -> Zeichenbuffer \xc3\xbc" "berlauf\n");
}

TEST_F(ReaderTest, DiagnosticLineNamesFileLineColumnAndTextInUtf8) {
    const struct {
        int number;
        const char *text;
    } cases[] = {
        {1, "Zeichenbuffer \xc3\xbc" "berlauf"},
        {2, "String nicht richtig beendet"},
        {5, "Zahl gr\xc3\xb6\xc3\x9f" "er 255"},
        {6, "erwarte \\ - Zeichen"},
        {12, "erwarte # - Zeichen"},
        {13, "erwarte Zahl"},
    };
    for (const auto &c : cases) {
        memoryFiles["dir\\f.zed"] = "AB\nCD";
        captured = {};
        int status = runStep([&] {
            startReader("dir\\f.zed");
            readChar();
            readChar();
            fatal(c.number);
        });
        EXPECT_EQ(status, c.number);
        EXPECT_EQ(captured.err, std::string("File: dir\\f.zed Ze: 2  Sp: 0 -> ") + c.text + "\n");
        // Closes the case's file, so that after the last case the reader is in its initial state
        // for the check below.
        resetReader();
    }
    captured = {};
    EXPECT_EQ(runStep([] { fatal(7); }), 7);
    EXPECT_EQ(captured.err, "File:  Ze: 1  Sp: 0 -> zu wenig Speicher vorhanden\n");
}

}  // namespace
