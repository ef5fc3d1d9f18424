// The compiler in a day's work, run as a process: UTF-8 sources, the check
// mode, where included files are found, sources that are pipes, and the
// rules that keep the old image safe whatever goes wrong.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/fileConditions.h"
#include "tests/compiler/processRunner.h"

namespace {

// At 28 bytes this text cannot be taken for a compiled image, which the tests expect to be 8192
// bytes long, so finding it again after a run proves that the output file was left alone.
const std::string oldImage = "an image from an earlier run";

// Builds one DEFINE block: the code, the header line that sets the width in columns, and exactly
// eight pixel rows. Rows that are not given become empty lines, because the block must keep its
// height; glyph("'I'", "#", {"#", "#"}) yields the DEFINE line, the header, two lit rows and six
// empty lines. Rows past the eighth would be dropped.
std::string glyph(const std::string &code, const std::string &header, const std::vector<std::string> &rows) {
    std::string text = "DEFINE " + code + "\n" + header + "\n";
    for (int r = 0; r < 8; ++r) text += (r < static_cast<int>(rows.size()) ? rows[r] : "") + "\n";
    return text;
}

// Glyphs for "H", "I", "ü" (129) and "ß" (225), each with columns of its own.
const std::string font = glyph("'H'", "###", {"# #", "###", "# #"}) + glyph("'I'", "#", {"#", "#"}) +
                         glyph("0x81", "##", {"", "##", "#"}) + glyph("225", "##", {"#", "", "##"});

// The fixture is built anew for each test, so no test sees files that another one wrote. Compiler
// runs start in the scratch folder unless a test names another, which lets sources and images be
// given by bare names.
class Workflow : public ::testing::Test {
protected:
    ScratchDir dir;

    // Puts the program name in front as argv[0], so args holds just what a user would type after
    // it. The working folder is filled in only when the caller left it empty.
    ProcessResult run(const std::vector<std::string> &args, ProcessOptions options = {}) {
        if (options.workDir.empty()) options.workDir = dir.path;
        std::vector<std::string> argv = {"zedrapin"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(ZEDRAPIN, argv, options);
    }
    // A shell command line with $ZEDRAPIN standing for the compiler.
    ProcessResult shell(const std::string &command, ProcessOptions options = {}) {
        // Fills in the scratch folder as run() does. The compiler's path is appended to the
        // caller's environment entries rather than replacing them, and commands write it as
        // "$ZEDRAPIN" in quotes so that a path with spaces stays one word.
        if (options.workDir.empty()) options.workDir = dir.path;
        options.environment.push_back(std::string("ZEDRAPIN=") + ZEDRAPIN);
        // This has to be bash and not a plain sh, since one of the tests uses the process
        // substitution >(...).
        return runProcess("/bin/bash", {"bash", "-c", command}, options);
    }
    // Collects bare names, hidden ones included, so a leftover temporary file makes a comparison
    // with the expected set fail. The folder is taken as a full path and not as a name below the
    // scratch folder.
    std::set<std::string> listing(const std::string &folder = "") {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder.empty() ? dir.path : folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Tells a file rewritten in place, which keeps its inode, from one replaced by rename, which
    // gets another. Links are followed, and 0 stands for a file that stat cannot reach.
    ino_t inode(const std::string &name) {
        struct stat info;
        return stat(dir.file(name).c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

// Two spellings of one source that must compile to the same image. The first is compiled without
// options, the second with the given flags; where the flags are empty, a byte order mark in the
// source or in the file it includes has to do their work.
struct SameImageCase {
    const char *name;
    std::string bytes;               // the source read byte for byte, with escapes
    std::string utf8;                // the same source in UTF-8
    std::vector<std::string> flags;  // options of the UTF-8 run
};

// The graphics that stand for the codes 1 to 31 and 127, in code order.
const std::vector<std::string> graphics = {"☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂",
                                           "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§", "▬",
                                           "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", "⌂"};
// The list has 32 entries: indexes 0 to 30 give the codes 1 to 31, and the last one, index 31,
// jumps to 127.
int graphicCode(std::size_t index) { return index < 31 ? static_cast<int>(index) + 1 : 127; }

// A glyph for each of those codes, one column whose pixels are the code's bits.
std::string graphicFont(bool byCharacter) {
    // Both spellings of the font draw the same pixels, so only the way a code is named differs.
    // Code 5, for example, lights rows 0 and 2. As no two codes share a pattern, a character
    // mapped to the wrong code changes the image.
    std::string text;
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        int code = graphicCode(i);
        std::vector<std::string> rows;
        for (int r = 0; r < 8; ++r) rows.push_back(code >> r & 1 ? "#" : "");
        text += glyph(byCharacter ? "'" + graphics[i] + "'" : std::to_string(code), "#", rows);
    }
    return text;
}

// Writes the same text either as escapes, \x01 up to \x1F and then \x7F, or as the characters
// themselves. An escape takes four characters and its terminator, which fits the buffer of eight.
std::string allGraphics(bool escaped) {
    std::string text;
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", graphicCode(i));
        text += escaped ? std::string(escape) : graphics[i];
    }
    return text;
}

TEST_F(Workflow, Utf8AndByteSourcesGiveTheSameImage) {
    // The three bytes of the UTF-8 byte order mark. Cases that begin with it pass no --utf8, so
    // the mark alone must switch the reading.
    const std::string bom = "\xEF\xBB\xBF";
    const SameImageCase cases[] = {
        {"every graphic of the control codes in a text", graphicFont(false) + "TEXT1 \"" + allGraphics(true) + "\"",
         bom + graphicFont(false) + "TEXT1 \"" + allGraphics(false) + "\"", {}},
        {"every graphic as a character constant", graphicFont(false) + "TEXT1 \"" + allGraphics(true) + "\"",
         bom + graphicFont(true) + "TEXT1 \"" + allGraphics(true) + "\"", {}},
        {"graphics of tab, line feed, carriage return and 26 in strings and constants",
         glyph("9", "#", {"#"}) + glyph("10", "##", {"##"}) + glyph("13", "#", {"", "#"}) +
             glyph("26", "###", {"", "", "#"}) + "TEXT1 \"\\t\\n\\r\\x1A\\t\"\nTEXT2 \"\\x1A\\x1A\"",
         glyph("'○'", "#", {"#"}) + glyph("'◙'", "##", {"##"}) + glyph("'♪'", "#", {"", "#"}) +
             glyph("'→'", "###", {"", "", "#"}) + "TEXT1 \"○◙♪→○\"\nTEXT2 \"→→\"",
         {"--utf8"}},
        {"graphics in a picture row are lit pixels", "DEFINE 'I'\n#####\n#####\n# # #\n\n\n\n\n\n\nTEXT1 \"I\"",
         "DEFINE 'I'\n#####\n○◙♪→☺\n♪ → ⌂\n\n\n\n\n\n\nTEXT1 \"I\"", {"--utf8"}},
        {"a text with --utf8", font + "TEXT1 \"H\\x81\\xE1I\"", font + "TEXT1 \"Hü\xC3\x9FI\"", {"--utf8"}},
        {"a byte order mark instead of the option", font + "TEXT2 \"\\x81H\"", bom + font + "TEXT2 \"üH\"", {}},
        {"character constants and comments", font + "// Gruss\nDEFINE 0x81\n#\n#\n#\n\n\n\n\n\n\nTEXT1 \"\\x81\"",
         font + "// Grüße, schön? ja: ü und ß\nDEFINE 'ü'\n#\n#\n#\n\n\n\n\n\n\nTEXT1 \"ü\"", {"--utf8"}},
        {"block characters are one pixel column each", "DEFINE 'I'\n###\n# #\n###\n #\n\n\n\n\n\nTEXT1 \"I\"",
         "DEFINE 'I'\n###\n█ ▀\n#▓█\n ░\n\n\n\n\n\nTEXT1 \"I\"", {"--utf8"}},
        {"a byte order mark in an included file only", font + "TEXT1 \"\\x81\\xE1\"",
         "INCLUDE \"inc.zed\"\nTEXT1 \"\\x81\\xE1\"", {}},
    };
    // Only the last case includes this file. Its main source has no mark and is read byte for
    // byte, so the case shows that a mark counts for the file it stands in.
    dir.write("inc.zed", bom + "// ein Font in UTF-8: ü\n" + font);
    for (const SameImageCase &c : cases) {
        dir.write("bytes.zed", c.bytes);
        dir.write("utf8.zed", c.utf8);
        ProcessResult plain = run({"bytes.zed", "BYTES.ROM"});
        // The flags go in front of the file names, because options are recognised only before the
        // source.
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"utf8.zed", "UTF8.ROM"});
        ProcessResult converted = run(args);
        EXPECT_EQ(plain.status, 0) << c.name << plain.out;
        EXPECT_EQ(converted.status, 0) << c.name << converted.out << converted.err;
        EXPECT_EQ(dir.read("UTF8.ROM"), dir.read("BYTES.ROM")) << c.name;
        // Comparing the two images alone would also pass if both were wrong in the same way, for
        // instance cut short, so the full size is checked as well.
        EXPECT_EQ(dir.read("UTF8.ROM").size(), 8192u) << c.name;
    }
}

// The name of an included file is the user's UTF-8, in a file read as UTF-8
// as in one read byte for byte.
TEST_F(Workflow, IncludedNamesKeepTheirBytes) {
    dir.write("schön.zed", font);
    // The first round reads main.zed byte for byte, the second as UTF-8 because of the mark. In
    // both, the file must be found and the report must show its name with the bytes the user
    // typed.
    for (const std::string &mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
        dir.write("main.zed", mark + "INCLUDE \"schön.zed\"\nTEXT1 \"I\"");
        ProcessResult result = run({"main.zed", "OUT.ROM"});
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_NE(result.out.find("Open schön.zed \n\n... FILEENDE  schön.zed \n"), std::string::npos) << result.out;
    }
    // main.zed is still the one from the last round, with its mark, so here the mark and the
    // option apply together and must not disturb each other.
    ProcessResult result = run({"--utf8", "main.zed", "OUT.ROM"});
    EXPECT_EQ(result.status, 0) << result.out;
}

// One faulty source with the line (Ze) and column (Sp) where the compiler must stop. Both count
// from 1, and columns count characters, not bytes.
struct Utf8DiagnosticCase {
    const char *name;
    std::string source;
    std::string err;  // after "File: "
    int status;
};

TEST_F(Workflow, MalformedUtf8HasItsDiagnostic) {
    // In the case „€“ followed by \xC3, the two slashes and the blank are columns 1 to 3 and the
    // three characters, nine bytes long, are columns 4 to 6, so the bad byte stands in column 7.
    // The literal "// \x81" "ber\n" is split because b and e are hexadecimal digits and would
    // otherwise be read as part of the escape.
    const Utf8DiagnosticCase cases[] = {
        {"a lone continuation byte", "TEXT1 \"a\x80\"", "main.zed Ze: 1  Sp: 9 -> ungültiges UTF-8", 14},
        {"a code page 437 byte", "// \x81" "ber\n", "main.zed Ze: 1  Sp: 4 -> ungültiges UTF-8", 14},
        {"an overlong slash", "\n\n  \xC0\xAF", "main.zed Ze: 3  Sp: 3 -> ungültiges UTF-8", 14},
        {"an overlong three-byte form", "//ü\xE0\x80\xAF", "main.zed Ze: 1  Sp: 4 -> ungültiges UTF-8", 14},
        {"a surrogate", "TEXT1 \"\xED\xA0\x80\"", "main.zed Ze: 1  Sp: 8 -> ungültiges UTF-8", 14},
        {"beyond the last character", "//\xF4\x90\x80\x80", "main.zed Ze: 1  Sp: 3 -> ungültiges UTF-8", 14},
        {"truncated at the end of the file", "// x\n\xC3", "main.zed Ze: 2  Sp: 1 -> ungültiges UTF-8", 14},
        {"truncated in front of byte 26", "// \xE2\x82\x1A rest", "main.zed Ze: 1  Sp: 4 -> ungültiges UTF-8", 14},
        {"a line end inside a sequence", "// \xC3\nA", "main.zed Ze: 1  Sp: 4 -> ungültiges UTF-8", 14},
        {"after characters of their own", "// „€“\xC3", "main.zed Ze: 1  Sp: 7 -> ungültiges UTF-8", 14},
        {"a glyph of its own as a spacing", "SPACING '€'", "main.zed Ze: 1  Sp: 12 -> Zahl größer 255", 5},
        {"an included file with its own mark", "INCLUDE \"inc.zed\"", "inc.zed Ze: 2  Sp: 2 -> ungültiges UTF-8", 14},
    };
    dir.write("inc.zed", "\xEF\xBB\xBF// ü\nA\xFF");
    for (const Utf8DiagnosticCase &c : cases) {
        // The old image is written again for each case, so that damage done in one case cannot
        // show up as a failure of the next.
        dir.write("OUT.ROM", oldImage);
        dir.write("main.zed", c.source);
        // The word "included" in a case's name decides how it is run: without --utf8, so that
        // main.zed is read byte for byte and only the mark in inc.zed turns on the UTF-8 check.
        // Renaming the case changes what it tests.
        bool included = std::string(c.name).find("included") != std::string::npos;
        ProcessResult result = included ? run({"main.zed", "OUT.ROM"}) : run({"--utf8", "main.zed", "OUT.ROM"});
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.err, "File: " + c.err + "\n") << c.name;
        EXPECT_EQ(dir.read("OUT.ROM"), oldImage) << c.name;
    }
    // A mark makes the file UTF-8 without the option; it counts as no column.
    dir.write("main.zed", "\xEF\xBB\xBFTEXT1 \"\xFF\"");
    ProcessResult result = run({"main.zed", "OUT.ROM"});
    EXPECT_EQ(result.status, 14);
    EXPECT_EQ(result.err, "File: main.zed Ze: 1  Sp: 8 -> ungültiges UTF-8\n");
}

// The status decides how out is read: with 0 it holds the first bytes of the image, otherwise a
// piece of the report that must appear on standard output.
struct OwnGlyphCase {
    const char *name;
    std::string source;  // read as UTF-8
    int status;
    std::string out;     // a line of standard output, or the image's first bytes
};

// Characters that code page 437 lacks are glyphs of their own; those it has
// keep their codes, whichever way a file names them.
TEST_F(Workflow, CharactersOutsideTheCodePageAreGlyphsOfTheirOwn) {
    // In the image a column is one byte with the top row as bit 0, and a zero column follows each
    // glyph. This euro sign has rows 1 and 2 lit in its first column (6), rows 0 and 1 in the
    // second (3) and rows 1 and 2 in the third (6), so it ends the price as 06 03 06 00.
    const std::string euro = glyph("'€'", "###", {" #", "###", "# #"});
    const std::string comma = glyph("','", "#", {"", "", "", "", "", "", "#"});
    const std::string zero = glyph("'0'", "##", {"##"});
    const std::string five = glyph("'5'", "##", {"#"});
    const std::string blank = glyph("' '", "##", {});
    // The two glyphs for code 129 differ only in the lit row, giving the byte 1 or 2, so the image
    // tells which definition was used.
    const std::string ueByte = glyph("129", "#", {"#"});
    const std::string ueUtf8 = glyph("'ü'", "#", {"", "#"});
    // Expected images contain zero bytes, so those strings are built with an explicit length;
    // without it they would end at the first zero. The case with © pairs the character U+00A9 with
    // the byte code 0xA9: the numbers are equal, yet the glyphs must stay apart, giving 01 00 02
    // 00.
    const OwnGlyphCase cases[] = {
        {"a price with its euro sign", five + comma + zero + blank + euro + "TEXT1 \"5,00 €\"", 0,
         std::string("\x01\x00\x00\x40\x00\x01\x01\x00\x01\x01\x00\x00\x00\x00\x06\x03\x06\x00", 18)},
        {"the euro sign without its glyph", five + "TEXT1 \"5€\"", 255, "... Schreibe TEXT1     Zeichen 8364 '€' nicht in Zeichentabelle\n"},
        {"typography without glyphs", "TEXT2 \"„\"", 255, "... Schreibe TEXT2     Zeichen 8222 '„' nicht in Zeichentabelle\n"},
        {"a later glyph of the same character wins", euro + glyph("'€'", "#", {"#"}) + "TEXT1 \"€\"", 0,
         std::string("\x01\x00\x00", 3)},
        {"a character outside code page 437 below 256", glyph("'©'", "#", {"#"}) + glyph("0xA9", "#", {"", "#"}) +
             "TEXT1 \"©\\xA9\"", 0, std::string("\x01\x00\x02\x00", 4)},
        {"DEFINE 129, then 'ü': the later wins", ueByte + ueUtf8 + "TEXT1 \"ü\\x81\"", 0, std::string("\x02\x00\x02\x00", 4)},
        {"DEFINE 'ü', then 129: the later wins", ueUtf8 + ueByte + "TEXT1 \"ü\\x81\"", 0, std::string("\x01\x00\x01\x00", 4)},
        {"a code 0 ends the text before its own glyph", five + "TEXT1 \"5\\00€\"", 0, std::string("\x01\x00\x00", 3)},
        {"the text of a half not written needs no glyph", five + "TEXT1 \"5\"\nBLOCK1A \"€\"", 0, std::string("\x01\x00", 2)},
    };
    for (const OwnGlyphCase &c : cases) {
        dir.write("OUT.ROM", oldImage);
        dir.write("main.zed", c.source);
        ProcessResult result = run({"--utf8", "main.zed", "OUT.ROM"});
        EXPECT_EQ(result.status, c.status) << c.name << result.out << result.err;
        // A missing glyph is reported on standard output. The error stream stays empty even then,
        // because the hint about --utf8 makes no sense for a source already read as UTF-8.
        EXPECT_EQ(result.err, "") << c.name;
        if (c.status == 0) EXPECT_EQ(dir.read("OUT.ROM").substr(0, c.out.size()), c.out) << c.name;
        else EXPECT_NE(result.out.find(c.out), std::string::npos) << c.name << result.out;
    }
    // A byte font's DEFINE 129 and a UTF-8 font's 'ü' are one glyph, across files.
    dir.write("bytes.zed", ueByte);
    // The included file has no mark and defines the code as a number after 'ü' was defined as a
    // character. The later definition wins across the two files, so the image begins with 1 and
    // not with 2.
    dir.write("main.zed", "\xEF\xBB\xBF" + ueUtf8 + "INCLUDE \"bytes.zed\"\nTEXT1 \"ü\"");
    EXPECT_EQ(run({"main.zed", "OUT.ROM"}).status, 0);
    EXPECT_EQ(dir.read("OUT.ROM").substr(0, 2), std::string("\x01\x00", 2));
}

// An included name in a UTF-8 file is the UTF-8 the user typed, graphics
// and characters of their own too.
TEST_F(Workflow, IncludedNamesInUtf8KeepEveryCharacter) {
    // The arrow and the circle have codes in code page 437, while the euro sign and the quotation
    // marks do not. A name that had passed through the conversion meant for texts would no longer
    // match the file on disk.
    for (const std::string name : {"a→b.zed", "5€.zed", "„x“ ○.zed"}) {
        dir.write(name, font);
        dir.write("main.zed", "\xEF\xBB\xBFINCLUDE \"" + name + "\"\nTEXT1 \"I\"");
        ProcessResult result = run({"main.zed", "OUT.ROM"});
        EXPECT_EQ(result.status, 0) << name << result.out;
        EXPECT_NE(result.out.find("Open " + name + " \n"), std::string::npos) << name << result.out;
    }
}

// A text with a character that has no glyph, and the hint that may follow. The hint is compared
// with the whole error stream, so an empty one means that nothing at all may be written there.
struct HintCase {
    const char *name;
    std::string text;
    std::vector<std::string> flags;
    std::string message;  // on standard output
    std::string hint;     // on the error stream
};

TEST_F(Workflow, AMissingGlyphThatLooksLikeUtf8GetsAHint) {
    // Read byte for byte, "ü" is the bytes 195 and 188, so the report complains about 195. The
    // hint needs two things: the bytes must form a UTF-8 character, which 195 followed by "I" does
    // not, and code page 437 must have that character, which fails for the euro sign.
    const HintCase cases[] = {
        {"ü read byte for byte", "Iü", {}, "Zeichen 195 '├' nicht in Zeichentabelle\n",
         "Hinweis: \"ü\" ist UTF-8; zedrapin --utf8 liest die Quelle als UTF-8\n"},
        {"a block character", "█", {}, "Zeichen 226 'Γ' nicht in Zeichentabelle\n",
         "Hinweis: \"█\" ist UTF-8; zedrapin --utf8 liest die Quelle als UTF-8\n"},
        {"a character code page 437 lacks", "€", {}, "Zeichen 226 'Γ' nicht in Zeichentabelle\n", ""},
        {"a byte that begins no UTF-8", "\\xC3I", {}, "Zeichen 195 '├' nicht in Zeichentabelle\n", ""},
        {"read as UTF-8 already", "Ö", {"--utf8"}, "Zeichen 153 'Ö' nicht in Zeichentabelle\n", ""},
    };
    for (const HintCase &c : cases) {
        // Only "I" has a glyph, so "Iü" gets past its first letter and fails at the first byte of
        // the second.
        dir.write("main.zed", glyph("'I'", "#", {"#"}) + "TEXT1 \"" + c.text + "\"");
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"main.zed", "OUT.ROM"});
        ProcessResult result = run(args);
        EXPECT_EQ(result.status, 255) << c.name;
        EXPECT_NE(result.out.find("... Schreibe TEXT1     " + c.message), std::string::npos) << c.name << result.out;
        EXPECT_EQ(result.err, c.hint) << c.name;
    }
}

// Both streams on one pipe, as "2>&1 | less" shows them: each line of the
// error stream stands after the report that led to it.
TEST_F(Workflow, TheErrorStreamFollowsTheReportOnOnePipe) {
    dir.write("inc.zed", "// nothing\n5\n");
    dir.write("main.zed", "INCLUDE \"inc.zed\"\n");
    ProcessResult result = shell("\"$ZEDRAPIN\" main.zed OUT.ROM 2>&1 | cat");
    // The status of a pipeline is that of its last command, here cat, so this says nothing about
    // how the compiler itself ended.
    EXPECT_EQ(result.status, 0);
    const std::string ending = "\nLese Inputfile\n\nOpen inc.zed \n\nFile: inc.zed Ze: 3  Sp: 0 -> Syntax Error\n";
    // The assertion ends the test when the output is too short; the unsigned subtraction in the
    // next statement would wrap around otherwise.
    ASSERT_GE(result.out.size(), ending.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending) << result.out;

    // Now the report line goes to standard output and the hint to the error stream. They must
    // arrive next to each other in this order, which fails if buffered report text is written
    // after the hint.
    dir.write("main.zed", glyph("'I'", "#", {"#"}) + "TEXT1 \"Iü\"");
    result = shell("\"$ZEDRAPIN\" main.zed OUT.ROM 2>&1 | cat");
    const std::string hinted = "... Schreibe TEXT1     Zeichen 195 '├' nicht in Zeichentabelle\n"
                               "Hinweis: \"ü\" ist UTF-8; zedrapin --utf8 liest die Quelle als UTF-8\n";
    EXPECT_NE(result.out.find(hinted), std::string::npos) << result.out;
}

// A source with the status and the last piece of the report expected from --check. The same source
// is then compiled for real, and both runs must agree.
struct CheckCase {
    const char *name;
    std::string source;
    int status;
    std::string lastLine;
};

TEST_F(Workflow, CheckRunsTheWholeCompileAndWritesNothing) {
    // A single "W" is 200 columns wide, which is already too much for the section BLOCK1A.
    const std::string wide = glyph("'W'", std::string(200, '#'), {});
    const CheckCase cases[] = {
        {"a good source", font + "TEXT1 \"HI\"", 0, "... Schreibe TEXT2     Max: 4096 Byte   noch   4096 Bytes frei ! \n"},
        {"a character without glyph", font + "TEXT2 \"HX\"", 255, "... Schreibe TEXT2     Zeichen 88 'X' nicht in Zeichentabelle\n"},
        {"a section too long", wide + "BLOCK1A \"W\"", 255, "Error:  Outputfile nicht angelegt \n"},
        {"a source error", "TEXT3 \"x\"", 9, "\nLese Inputfile\n\n"},
    };
    for (const CheckCase &c : cases) {
        // The good source gets an empty TEXT2 at its end, so its report closes with the line for
        // that section and all of its 4096 bytes still free.
        dir.write("main.zed", c.source + (c.status == 0 ? "\nTEXT2 \"\"" : ""));
        dir.write("OUT.ROM", oldImage);
        ProcessResult checked = run({"--check", "main.zed", "OUT.ROM"});
        EXPECT_EQ(checked.status, c.status) << c.name;
        EXPECT_EQ(checked.out.substr(checked.out.size() - c.lastLine.size()), c.lastLine) << c.name << checked.out;
        EXPECT_EQ(dir.read("OUT.ROM"), oldImage) << c.name;
        EXPECT_EQ(listing(), (std::set<std::string>{"main.zed", "OUT.ROM"})) << c.name;
        // The real run writes to another name, so OUT.ROM stays out of it. The reports can only be
        // equal as long as they do not mention the output file.
        ProcessResult compiled = run({"main.zed", "NEW.ROM"});
        EXPECT_EQ(checked.out, compiled.out) << c.name;
        EXPECT_EQ(checked.status, compiled.status) << c.name;
        // The next round expects just two files in the folder. A compile that failed has left no
        // NEW.ROM, and removing a missing file is no error.
        std::filesystem::remove(dir.file("NEW.ROM"));
    }
}

TEST_F(Workflow, OptionsStandBeforeTheSourceAndAnythingElseIsAFileName) {
    // A source whose own name looks like an option. Written as ./--utf8 it no longer matches the
    // option and is opened as a file.
    dir.write("--utf8", font + "TEXT1 \"I\"");
    ProcessResult result = run({"./--utf8", "OUT.ROM"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("... FILEENDE  ./--utf8 \n"), std::string::npos);
    // With --check the output name may be left out, as nothing is written.
    result = run({"--check", "--utf8", "./--utf8"});
    EXPECT_EQ(result.status, 0) << result.out;
    // An option by itself leaves no source to compile, so the usage text is shown and the run
    // fails.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--utf8"}, {"--check"}}) {
        result = run(args);
        EXPECT_EQ(result.status, 255);
        EXPECT_NE(result.out.find("Aufruf:   zedrapin  <Inputfile>  <Outputfile> \n"), std::string::npos);
    }
}

// --- Where an included file is found ---------------------------------------

struct SearchCase {
    const char *name;
    std::vector<std::string> places;  // where fonts/f.zed is put, as folders under the scratch dir
    std::string foundIn;              // the place whose glyph draws the text; empty: found nowhere
};

TEST_F(Workflow, IncludedFilesAreSearchedInTheirOrder) {
    // The compiler is copied into prefix/bin, so that prefix/share/zedrapin is its data folder.
    std::filesystem::create_directories(dir.file("prefix/bin"));
    std::filesystem::copy_file(ZEDRAPIN, dir.file("prefix/bin/zedrapin"));
    const std::string installed = "prefix/share/zedrapin";
    // Each place's glyph of "I" is a row of as many lit columns as its number here.
    const std::vector<std::string> allPlaces = {"work", "src", "path1", "path2", installed};
    const SearchCase cases[] = {
        {"as written, from the working folder", {"work", "src", "path1", installed}, "work"},
        {"the folder of the including file", {"src", "path1", installed}, "src"},
        {"the first folder of ZEDRAPIN_PATH", {"path1", "path2", installed}, "path1"},
        {"a later folder of ZEDRAPIN_PATH", {"path2", installed}, "path2"},
        {"the installed data folder", {installed}, installed},
        {"nowhere", {}, ""},
    };
    // The include is written relative, and main.zed lies in src while the compiler runs in work,
    // so the working folder and the folder of the including file are two different places.
    dir.write("src/main.zed", "INCLUDE \"fonts/f.zed\"\nTEXT1 \"I\"");
    std::filesystem::create_directories(dir.file("work"));
    for (const SearchCase &c : cases) {
        std::error_code ignored;
        for (std::size_t i = 0; i < allPlaces.size(); ++i) {
            // Copies left from the case before would be found in places where this case expects
            // nothing, so all places are emptied first.
            std::filesystem::remove_all(dir.file(allPlaces[i] + "/fonts"), ignored);
            for (const std::string &place : c.places)
                if (place == allPlaces[i])
                    dir.write(place + "/fonts/f.zed", glyph("'I'", std::string(i + 1, '#'), {std::string(i + 1, '#')}) + "// " + place + "\n");
        }
        ProcessOptions options;
        options.workDir = dir.file("work");
        // The list begins with a folder that does not exist and an empty entry. Neither may end
        // the search before path1 and path2 are tried.
        options.environment = {"ZEDRAPIN_PATH=" + dir.file("none") + "::" + dir.file("path1") + ":" + dir.file("path2")};
        // The copy under prefix is started, not the compiler at its usual path, because the data
        // folder is found from where the program lies.
        ProcessResult result = runProcess(dir.file("prefix/bin/zedrapin"),
                                          {"zedrapin", "../src/main.zed", dir.file("OUT.ROM")}, options);
        if (c.foundIn.empty()) {
            EXPECT_EQ(result.status, 255) << c.name;
            EXPECT_NE(result.out.find("Open fonts/f.zed \n\nFile: fonts/f.zed konnte nicht geöffnet werden\n"),
                      std::string::npos)
                << c.name << result.out;
            // No image is expected here, so there is nothing to measure.
            continue;
        }
        EXPECT_EQ(result.status, 0) << c.name << result.out;
        // The report names the file as the source wrote it, not the place where it was found.
        EXPECT_NE(result.out.find("Open fonts/f.zed \n\n... FILEENDE  fonts/f.zed \n"), std::string::npos) << c.name;
        std::string image = dir.read("OUT.ROM");
        // Only the top row is lit, so a column is the byte 1 and the zero column after the glyph
        // ends the count. The glyph from path2, fourth in the list, gives 01 01 01 01 00 and is
        // counted as 4. The bound of 10 is well above the five places.
        std::size_t drawn = 0;
        while (drawn < 10 && image[drawn] == 1) ++drawn;
        std::size_t expected = 0;
        for (std::size_t i = 0; i < allPlaces.size(); ++i)
            if (allPlaces[i] == c.foundIn) expected = i + 1;
        EXPECT_EQ(drawn, expected) << c.name;
    }
}

// --- Sources read once ------------------------------------------------------

TEST_F(Workflow, PipesAndFifosMayIncludeFiles) {
    dir.write("font.zed", font);
    // Text follows both includes. The compiler must therefore carry on in the middle of main.zed
    // after an included file, without seeking back or opening it again, as a pipe allows neither.
    dir.write("main.zed", "INCLUDE \"font.zed\"\nTEXT1 \"HI\"\nINCLUDE \"font.zed\"\nTEXT2 \"IH\"\n");
    ASSERT_EQ(run({"main.zed", "FILE.ROM"}).status, 0);
    ProcessResult piped = shell("cat main.zed | \"$ZEDRAPIN\" /dev/stdin PIPE.ROM");
    EXPECT_EQ(piped.status, 0) << piped.out;
    EXPECT_EQ(dir.read("PIPE.ROM"), dir.read("FILE.ROM"));
    ASSERT_EQ(mkfifo(dir.file("fifo.zed").c_str(), 0600), 0);
    // The writer runs in the background because opening a FIFO blocks until the other end is
    // opened too; in the foreground the shell would never get to the compiler.
    ProcessResult fifo = shell("cat main.zed >fifo.zed & \"$ZEDRAPIN\" fifo.zed FIFO.ROM");
    EXPECT_EQ(fifo.status, 0) << fifo.out;
    EXPECT_EQ(dir.read("FIFO.ROM"), dir.read("FILE.ROM"));
}

TEST_F(Workflow, AThousandNestedFilesFitALowOpenFileLimit) {
    // The 999 outer files have a line after their INCLUDE, so none is finished when the next one
    // begins and the nesting really is 1000 deep. Keeping them all open would need far more than
    // the 64 descriptors allowed below.
    for (int i = 1; i <= 1000; ++i) {
        char name[16], next[16];
        std::snprintf(name, sizeof name, "f%04d.zed", i);
        std::snprintf(next, sizeof next, "f%04d.zed", i + 1);
        dir.write(name, i < 1000 ? "INCLUDE \"" + std::string(next) + "\"\nTEXT1 \"\"" : "TEXT2 \"\"");
    }
    // The limit is set inside the shell, so it binds the compiler and not the test process.
    ProcessResult result = shell("ulimit -S -n 64 && \"$ZEDRAPIN\" f0001.zed OUT.ROM >/dev/null");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(dir.read("OUT.ROM").size(), 8192u);
}

// --- The old image is never lost --------------------------------------------

TEST_F(Workflow, AFileReadAsASourceIsNeverTheOutput) {
    dir.write("font.zed", font);
    const std::string source = "INCLUDE \"font.zed\"\nTEXT1 \"I\"\n";
    dir.write("main.zed", source);
    // The hard link and the symbolic link are other names for files being read. Comparing names
    // would miss them; the files themselves have to be compared, included ones as well as the main
    // source.
    ASSERT_EQ(link(dir.file("main.zed").c_str(), dir.file("hard.zed").c_str()), 0);
    ASSERT_EQ(symlink("font.zed", dir.file("soft.zed").c_str()), 0);
    for (const char *output : {"main.zed", "./main.zed", "hard.zed", "font.zed", "soft.zed"}) {
        ProcessResult result = run({"main.zed", output});
        EXPECT_EQ(result.status, 255) << output;
        EXPECT_EQ(result.err, std::string("File: ") + output +
                                  " ist eine Quelldatei dieses Laufs und wird nicht überschrieben\n")
            << output;
        // The refusal must come before anything is opened for truncation, so both sources are
        // compared byte for byte after each attempt.
        EXPECT_EQ(dir.read("main.zed"), source) << output;
        EXPECT_EQ(dir.read("font.zed"), font) << output;
    }
}

TEST_F(Workflow, AReplacedImageKeepsItsModeAndLinksAndLeavesNothingElse) {
    dir.write("main.zed", font + "TEXT1 \"HI\"");
    dir.write("OLD.ROM", oldImage);
    chmod(dir.file("OLD.ROM").c_str(), 0640);
    ASSERT_EQ(symlink("OLD.ROM", dir.file("link.rom").c_str()), 0);
    // The output is given as a symbolic link. Renaming a new file over that name would replace the
    // link and leave OLD.ROM with its old content; the image must go to the file behind it.
    ASSERT_EQ(run({"main.zed", "link.rom"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.rom")));
    EXPECT_EQ(dir.read("OLD.ROM").size(), 8192u);
    struct stat info;
    ASSERT_EQ(stat(dir.file("OLD.ROM").c_str(), &info), 0);
    // The mask removes the bits for the file type and leaves the permissions, including the set-id
    // and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // Every hard link sees the new image.
    dir.write("A.ROM", oldImage);
    ASSERT_EQ(link(dir.file("A.ROM").c_str(), dir.file("B.ROM").c_str()), 0);
    // A file with two names has to be rewritten in place, since a rename would give A.ROM a new
    // file and leave B.ROM with the old one. The unchanged inode shows that this was done.
    ino_t before = inode("A.ROM");
    ASSERT_EQ(run({"main.zed", "A.ROM"}).status, 0);
    EXPECT_EQ(inode("A.ROM"), before);
    EXPECT_EQ(dir.read("B.ROM"), dir.read("OLD.ROM"));
    EXPECT_EQ(listing(), (std::set<std::string>{"main.zed", "OLD.ROM", "link.rom", "A.ROM", "B.ROM"}));
}

TEST_F(Workflow, AFileInAFolderWeMayNotWriteIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
    std::filesystem::create_directories(dir.file("ro"));
    dir.write("ro/OUT.ROM", oldImage);
    dir.write("main.zed", font + "TEXT1 \"I\"");
    // The compiler will run as another user, who must be able to enter the scratch folder and read
    // the source.
    chmod(dir.path.c_str(), 0755);
    chmod(dir.file("main.zed").c_str(), 0644);
    // The file belongs to user 65534, who may write it, while the folder around it is closed for
    // writing. No temporary file can be made there, so writing into the existing file is the only
    // way.
    ASSERT_EQ(chown(dir.file("ro/OUT.ROM").c_str(), 65534, 65534), 0);
    chmod(dir.file("ro").c_str(), 0555);
    ino_t before = inode("ro/OUT.ROM");
    // Root is not bound by folder permissions, so the rights have to be dropped for the run or the
    // case would not arise.
    ProcessResult result = shell("setpriv --reuid=65534 --regid=65534 --clear-groups \"$ZEDRAPIN\" main.zed ro/OUT.ROM");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(dir.read("ro/OUT.ROM").size(), 8192u);
    EXPECT_EQ(inode("ro/OUT.ROM"), before);
    EXPECT_EQ(listing(dir.file("ro")), (std::set<std::string>{"OUT.ROM"}));
    // A new file there cannot be made at all.
    result = shell("setpriv --reuid=65534 --regid=65534 --clear-groups \"$ZEDRAPIN\" main.zed ro/NEW.ROM");
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.out.find("File: ro/NEW.ROM konnte nicht geöffnet werden\n"), std::string::npos);
    // Gives the folder its write permission back, without which an ordinary user could not delete
    // what is in it.
    chmod(dir.file("ro").c_str(), 0755);
}

TEST_F(Workflow, AFullFileSystemKeepsTheOldImage) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    std::filesystem::create_directories(dir.file("small"));
    if (mount("tmpfs", dir.file("small").c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // The old image is as long as a new one, so overwriting it would fit even on the full disk.
    // The run must fail all the same, because it finds no room for a second copy beside the old
    // image.
    dir.write("small/OUT.ROM", std::string(8192, 'o'));
    dir.write("small/filler", std::string(16384, 'f'));  // as much as fits
    // The destructor unmounts however the test is left. As a local object it is destroyed before
    // the fixture, so the scratch folder is no longer a mount point's parent when its own cleanup
    // runs.
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmountLater{dir.file("small")};
    dir.write("main.zed", font + "TEXT1 \"I\"");
    ProcessResult result = run({"main.zed", "small/OUT.ROM"});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "File: small/OUT.ROM konnte nicht geschrieben werden: No space left on device\n");
    EXPECT_EQ(dir.read("small/OUT.ROM"), std::string(8192, 'o'));
    EXPECT_EQ(listing(dir.file("small")), (std::set<std::string>{"OUT.ROM", "filler"}));
}

// A report that cannot be written is a failure, and the image stays as it was.
TEST_F(Workflow, AReportThatCannotBeWrittenKeepsTheOldImage) {
    dir.write("main.zed", font + "TEXT1 \"I\"");
    dir.write("OUT.ROM", oldImage);
    // Writes to /dev/full always fail for lack of space. Only standard output is sent there, so
    // the message can still be read from the error stream.
    ProcessResult full = shell("\"$ZEDRAPIN\" main.zed OUT.ROM >/dev/full");
    EXPECT_EQ(full.status, 255);
    EXPECT_EQ(full.err, "Standardausgabe konnte nicht geschrieben werden: No space left on device\n");
    EXPECT_EQ(dir.read("OUT.ROM"), oldImage);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // With the reading end closed before the start, the first write meets a broken pipe. By
    // default the signal for this would kill the compiler; the expected status 255 and the message
    // show that it must handle the failure itself.
    close(ends[0]);  // nobody reads
    ProcessOptions closed;
    closed.stdoutFd = ends[1];
    ProcessResult piped = run({"main.zed", "OUT.ROM"}, closed);
    close(ends[1]);
    EXPECT_EQ(piped.status, 255);
    EXPECT_EQ(piped.err, "Standardausgabe konnte nicht geschrieben werden: Broken pipe\n");
    EXPECT_EQ(dir.read("OUT.ROM"), oldImage);
    EXPECT_EQ(listing(), (std::set<std::string>{"main.zed", "OUT.ROM"}));

    // The help text is output like any other, so failing to write it counts as a failure too.
    ProcessResult help = shell("\"$ZEDRAPIN\" --help >/dev/full");
    EXPECT_EQ(help.status, 255);
}

// Whether the process holds an output file open in the folder that has no name yet.
bool holdsUnfinishedImage(int pid, const std::string &folder) {
    // Linux lists the open files of a process here as links to their paths, and a file without a
    // name shows up with a made-up one in its folder. That makes the image visible before it has a
    // name.
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // The process may end or close a file during the look. With the error code, a missing folder
    // gives an empty loop and a vanished link an empty path, where an exception would end the
    // test.
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(fds, error)) {
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The output is found by elimination: a file in the folder whose path contains neither
        // main.zed nor inc. A test that uses other source names has to exclude them here as well.
        if (target.rfind(folder + "/", 0) == 0 && target.find("main.zed") == std::string::npos &&
            target.find("inc") == std::string::npos)
            return true;
    }
    return false;
}

TEST_F(Workflow, ASignalWhileTheImageIsPendingLeavesTheOldOneAndNothingElse) {
    // The report is too long for the pipe that nobody reads, so the run
    // waits with its image begun; then the signal comes.
    std::string source = font;
    // One include adds at least 38 bytes, 15 for its "Open" line with the blank line and 23 for
    // its "FILEENDE" line. 120 of them make 4560 bytes, more than the 4096 the pipe is set to
    // below.
    for (int i = 0; i < 120; ++i) source += "INCLUDE \"inc.zed\"\n";  // a report of 4 to 8 KB
    dir.write("inc.zed", "// " + std::string(40, 'x') + "\n");
    dir.write("main.zed", source + "TEXT1 \"HI\"");
    // The first three signals can be caught, SIGKILL cannot. No cleanup code runs after it, so the
    // unfinished image has to vanish by itself together with the process.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        dir.write("OUT.ROM", oldImage);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // A pipe normally holds 64 KB on Linux and would swallow the whole report, and the run
        // would finish before the signal.
        fcntl(ends[1], F_SETPIPE_SZ, 4096);
        ProcessOptions options;
        options.workDir = dir.path;
        options.stdoutFd = ends[1];
        RunningProcess running = startProcess(ZEDRAPIN, {"zedrapin", "main.zed", "OUT.ROM"}, options);
        close(ends[1]);
        bool pending = false;
        // Looks again every 10 milliseconds, for 5 seconds at most, because the time until the
        // image is begun depends on the machine.
        for (int wait = 0; wait < 500 && !pending; ++wait) {
            pending = holdsUnfinishedImage(running.pid, dir.path);
            if (!pending) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // If the image was never seen pending, the checks below would prove nothing, so this
        // counts as a failure of its own.
        EXPECT_TRUE(pending) << "signal " << signal;
        kill(running.pid, signal);
        ProcessResult result = finishProcess(running);
        // The reading end stays open until the process is gone. Closing it earlier would wake the
        // compiler with a broken pipe, and it would end for that reason instead of the signal.
        close(ends[0]);
        // A status of -1 means ended by a signal, as opposed to an exit with a code of its own.
        EXPECT_EQ(result.status, -1) << "signal " << signal;
        EXPECT_EQ(dir.read("OUT.ROM"), oldImage) << "signal " << signal;
        EXPECT_EQ(listing(), (std::set<std::string>{"main.zed", "inc.zed", "OUT.ROM"})) << "signal " << signal;
    }
}

// ext2 grants no room ahead (no fallocate): a hard-linked image, rewritten
// in place, must still never take part of the new image on a full disk. A
// whole first page of old bytes shows a rewrite whose old bytes were not put back.
TEST_F(Workflow, AFullDiskWithoutFallocateKeepsAHardLinkedImage) {
    Ext2Disk disk(dir.file("e2"));
    if (!disk.active) GTEST_SKIP() << "needs root and a loop device";
    dir.write("main.zed", font + "TEXT1 \"HI\"");
    // In both cases the rewrite needs room that the old file does not occupy: the first has to
    // grow from 4096 to 8192 bytes, the second already has that length but a part of it was never
    // written.
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {{"shorter than an image", std::string(4096, 'o')},
                 {"with a hole", std::string(4096, 'o') + std::string(4095, '\0') + "x"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The filler goes first, or there would be no room to lay out the next case. The second
        // name goes too, because link() refuses a name that exists.
        std::filesystem::remove(dir.file("e2/filler"));
        std::filesystem::remove(dir.file("e2/LINK.ROM"));
        if (c.bytes.size() > 4096) {
            dir.write("e2/OUT.ROM", c.bytes.substr(0, 4096));
            // Lengthening by truncate writes no data, and the appended "x" lands at offset 8191,
            // which makes 8192 bytes. Writing the zeros out would have them stored on disk, and
            // overwriting them would need no new room.
            ASSERT_EQ(truncate(dir.file("e2/OUT.ROM").c_str(), 8191), 0);  // a hole up to the last byte
            const int fd = open(dir.file("e2/OUT.ROM").c_str(), O_WRONLY | O_APPEND);
            ASSERT_EQ(write(fd, "x", 1), 1);
            close(fd);
        } else {
            dir.write("e2/OUT.ROM", c.bytes);
        }
        ASSERT_EQ(link(dir.file("e2/OUT.ROM").c_str(), dir.file("e2/LINK.ROM").c_str()), 0);
        // The disk is filled only after the image and its second name exist, so that the compiler
        // is the first to run out of space.
        disk.fill();
        ProcessResult result = run({"main.zed", "e2/OUT.ROM"});
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.err, "File: e2/OUT.ROM konnte nicht geschrieben werden: No space left on device\n");
        // Compared inside EXPECT_TRUE, so a failure does not print thousands of bytes.
        EXPECT_TRUE(dir.read("e2/OUT.ROM") == c.bytes);
        struct stat info {};
        ASSERT_EQ(stat(dir.file("e2/OUT.ROM").c_str(), &info), 0);
        // The count of 2 shows that the file still has both its names and was not swapped for a
        // new one.
        EXPECT_EQ(info.st_nlink, 2u);
        EXPECT_EQ(listing(dir.file("e2")), (std::set<std::string>{"LINK.ROM", "OUT.ROM", "filler", "lost+found"}));
    }
}

// A run killed outright (strace stops it at the start of the given call)
// while it rewrites a hard-linked image that grows leaves the old image or
// the new one, never the old with part of the new after it: on ext2, which
// grants no room ahead, and on the ordinary disk, which does.
TEST_F(Workflow, AKillAtAnyStepOfARewriteInPlaceLeavesTheOldImageOrTheNew) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace (package strace)";
    // Without the ext2 disk the test is not skipped: the loop leaves out that folder and still
    // checks the ordinary one.
    Ext2Disk disk(dir.file("e2"));
    dir.write("main.zed", font + "TEXT1 \"HI\"");
    ASSERT_EQ(run({"main.zed", "NEW.ROM"}).status, 0);
    const std::string newImage = dir.read("NEW.ROM");
    const std::string shorter(4096, 'o');
    // A system call and which of its occurrences is hit, so "pwrite64:when=2" kills the run at its
    // second pwrite64. If a run makes fewer such calls it finishes, and the new image is then the
    // accepted result.
    const char *steps[] = {"pwrite64:when=1", "pwrite64:when=2", "fdatasync:when=1", "fdatasync:when=2",
                           "ftruncate:when=1", "fsync:when=1"};
    for (const char *folder : {"e2", "."}) {
        if (std::string(folder) == "e2" && !disk.active) continue;
        for (const std::string step : steps) {
            SCOPED_TRACE(std::string(folder) + " " + step);
            const std::string out = std::string(folder) + "/OUT.ROM", link = std::string(folder) + "/LINK.ROM";
            std::filesystem::remove(dir.file(link));
            dir.write(out, shorter);
            // The colons are needed because the local string named link hides the function.
            ASSERT_EQ(::link(dir.file(out).c_str(), dir.file(link).c_str()), 0);
            const std::string call = step.substr(0, step.find(':'));
            // The step is split at its colon and put together again for strace: "fsync:when=1"
            // becomes trace=fsync and inject=fsync:signal=KILL:when=1. The result is not looked
            // at, as being killed is what should happen.
            shell("strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call + ":signal=KILL:" +
                  step.substr(step.find(':') + 1) + " \"$ZEDRAPIN\" main.zed " + out + " >/dev/null 2>&1");
            // Old first half and new second half together would be 8192 bytes long and equal to
            // neither image, so the whole content is compared and not just the length.
            const std::string now = dir.read(out);
            EXPECT_TRUE(now == shorter || now == newImage) << now.size() << " bytes";
        }
    }
}

// Hidden files beside the image that only look like leftovers are not ours.
TEST_F(Workflow, ForeignHiddenFilesBesideTheImageSurvive) {
    // One of these names even contains the name of the output file. Cleaning up by a pattern of
    // names would delete it.
    const std::set<std::string> foreign = {".notes.2024-12.tmp", ".thesis.tex.31999-0.tmp", ".OUT.ROM.4194303-0.tmp",
                                           ".OTHER.ROM.vikoran-neu-0"};
    for (const std::string &name : foreign) dir.write(name, "theirs");
    dir.write("main.zed", font + "TEXT1 \"I\"");
    ProcessResult result = run({"main.zed", "OUT.ROM"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::set<std::string> expected = foreign;
    expected.insert({"main.zed", "OUT.ROM"});
    EXPECT_EQ(listing(), expected);
    for (const std::string &name : foreign) EXPECT_EQ(dir.read(name), "theirs") << name;
}

// A name through /proc that leads to a regular file is that file; a pipe
// is written as it stands, and a deleted file through its descriptor.
TEST_F(Workflow, ProcNamesLeadToTheFileItself) {
    dir.write("main.zed", font + "TEXT1 \"HI\"");
    // The font has no glyph for "Q", so this source fails after it has been read.
    dir.write("bad.zed", font + "TEXT1 \"Q\"");
    dir.write("OUT.ROM", oldImage);
    // /proc/self/cwd is the working folder of whoever asks, so the name leads the compiler to
    // OUT.ROM in the scratch folder. A failed run must spare it just as under its plain name.
    ProcessResult failed = run({"bad.zed", "/proc/self/cwd/OUT.ROM"});
    EXPECT_EQ(failed.status, 255);
    EXPECT_EQ(dir.read("OUT.ROM"), oldImage);

    // Bash hands the compiler a /dev/fd name for the pipe to wc. The status is echoed at once,
    // before another command replaces it, and the wait makes sure that count is complete when the
    // test reads it.
    ProcessResult substituted = shell("\"$ZEDRAPIN\" main.zed >(wc -c >count) >/dev/null; echo $?; wait $!");
    EXPECT_EQ(substituted.out, "0\n") << substituted.err;
    EXPECT_EQ(dir.read("count"), "8192\n");

    // Descriptor 5 keeps the file alive after its name is removed. The image must reach that very
    // file, 8192 bytes as wc then counts them, and the listing below shows that gone.rom did not
    // come back.
    ProcessResult deleted =
        shell("exec 5>>gone.rom; rm gone.rom; \"$ZEDRAPIN\" main.zed /dev/fd/5 >/dev/null; echo $?; wc -c </dev/fd/5");
    EXPECT_EQ(deleted.out, "0\n8192\n") << deleted.err;
    EXPECT_EQ(listing(), (std::set<std::string>{"main.zed", "bad.zed", "OUT.ROM", "count"}));
}

// Under a limit on the size of files the run fails with its message; the
// signal that the limit raises does not end it.
TEST_F(Workflow, AFileSizeLimitIsAFailureLikeAnyOther) {
    dir.write("main.zed", font + "TEXT1 \"I\"");
    // The order of the two rounds matters: the second name is made in the last one and stays, so
    // OUT.ROM has a single name only in the first.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "by rename");
        dir.write("OUT.ROM", oldImage);
        if (linked) {
            ASSERT_EQ(link(dir.file("OUT.ROM").c_str(), dir.file("LINK.ROM").c_str()), 0);
        }
        // Bash counts this limit in blocks of 1024 bytes, so files end at 4096 bytes, half of an
        // image. Going past it raises SIGXFSZ, which kills a process by default; the status 255
        // and the message require the run to outlive it.
        ProcessResult result = shell("ulimit -f 4; \"$ZEDRAPIN\" main.zed OUT.ROM >/dev/null");
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.err, "File: OUT.ROM konnte nicht geschrieben werden: File too large\n");
        EXPECT_EQ(dir.read("OUT.ROM"), oldImage);
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"main.zed", "OUT.ROM", "LINK.ROM"}));
}

}  // namespace
