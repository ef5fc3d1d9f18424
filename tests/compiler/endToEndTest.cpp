// The compiler as a user meets it: zedrapin run as a process on small source
// files in a scratch directory, with its standard output, error stream, exit
// status and image file checked.
#include <gtest/gtest.h>

// GCC 12 warns of a maybe-uninitialized member deep inside <regex> when
// optimising with the sanitizers; the warning is about the library, not us.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/compiler/processRunner.h"

namespace {

const std::string banner =
    "\n\n* * * * * * * * * * * * *   Z E D R A P I N   * * * * * * * * * * * * * * * * *\n"
    "\nVIKORAN - Zeichencompiler\n";
// Standard output of a run whose main file could be opened starts with this; if the open fails,
// only the banner precedes the message.
const std::string reading = banner + "\n\nLese Inputfile\n\n";
// Its length and content differ from an image of 8192 bytes, so a run that truncates or rewrites
// the output file is noticed.
const std::string oldImage = "an image from an earlier run";

// One source file's glyph: its code, then the eight row lines.
std::string glyph(const std::string &code, const std::string &header, const std::vector<std::string> &rows) {
    std::string text = "DEFINE " + code + "\n" + header + "\n";
    // A picture takes exactly eight row lines. Missing rows are padded with empty lines, since
    // otherwise the statement after the glyph would be swallowed as a row.
    for (int r = 0; r < 8; ++r) text += (r < static_cast<int>(rows.size()) ? rows[r] : "") + "\n";
    return text;
}

// H is 3 columns: 0x1F 0x04 0x1F; I is one column 0x1F.
const std::string fontH = glyph("'H'", "###", {"# #", "# #", "###", "# #", "# #"});
// Only the run of # at the start of the header gives the width, here one column; the words after
// it are a remark. The code 0x49 is the same as 'I'.
const std::string fontI = glyph("0x49", "# the letter I", {"#", "#", "#", "#", "#"});

// Google Test builds a new fixture for each test, so the scratch directory is not shared between
// tests. Within one test it is: files stay from run to run, and tests that need a known state
// write or remove them first.
class CompilerProcess : public ::testing::Test {
protected:
    ScratchDir dir;

    // The program started is the same in each call; argv[0] is only the name it is told, which
    // lets a test choose what the usage text shows.
    ProcessResult runWith(const std::vector<std::string> &argv, ProcessOptions options = {}) {
        // This overrides a directory set by the caller, so relative names in argv and in INCLUDE
        // statements refer to the scratch directory.
        options.workDir = dir.path;
        return runProcess(ZEDRAPIN, argv, options);
    }
    // zedrapin main.zed OUT.ROM, with main.zed holding the source.
    ProcessResult compile(const std::string &source, ProcessOptions options = {}) {
        dir.write("main.zed", source);
        return runWith({"zedrapin", "main.zed", "OUT.ROM"}, options);
    }
    std::string image() { return dir.read("OUT.ROM"); }
};

// The time stamp depends on the build, so only its shape can be tested.
std::string compiledLinePattern() {
    return "Compiled: (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-3][0-9] [0-9]{4}  "
           "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]  VIKORAN-Werkstatt\n";
}

std::string usagePattern(const std::string &name) {
    // The stars of the banner would act as repeat operators in a pattern, so each gets a backslash
    // before the banner is joined to the rest.
    return std::regex_replace(banner, std::regex(R"([*])"), R"(\*)") + "\nAufruf:   " + name +
           "  <Inputfile>  <Outputfile> \n\n" + compiledLinePattern() +
           "\nEine Programmbeschreibung finden Sie in der Datei ZEDRAPIN\\.DOC\n\n";
}

TEST_F(CompilerProcess, WithoutArgumentsPrintsTheUsageAndEndsWith255) {
    ProcessResult run = runWith({"zedrapin"});
    EXPECT_EQ(run.status, 255);
    // regex_match has to cover the complete output, so extra text before or after the usage fails
    // as well.
    EXPECT_TRUE(std::regex_match(run.out, std::regex(usagePattern("zedrapin")))) << run.out;
    EXPECT_EQ(run.err, "");
}

std::string optionsPattern() {
    // A dot does not match a line end here, so each repeated group takes whole lines: one or more
    // indented option lines, an empty line, further text and a closing empty line. The option
    // names themselves are looked for separately.
    return "Optionen \\(an beliebiger Stelle; nach \"--\" ist jedes Argument eine Datei\\):\n(  .*\n)+\n(.*\n)+\n";
}

TEST_F(CompilerProcess, HelpListsTheOptionsAndVersionTellsTheNumber) {
    for (const char *option : {"--help", "-h"}) {
        // The extra argument shows that help wins over a file name: no file called ignored exists,
        // and the status is still 0.
        ProcessResult run = runWith({"zedrapin", option, "ignored"});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_TRUE(std::regex_match(run.out, std::regex(usagePattern("zedrapin") + optionsPattern()))) << run.out;
        for (const char *listed : {"--utf8", "--check", "--help, -h", "--version", "ZEDRAPIN_PATH"})
            EXPECT_NE(run.out.find(listed), std::string::npos) << listed;
        EXPECT_EQ(run.err, "");
    }
    ProcessResult run = runWith({"zedrapin", "--version"});
    EXPECT_EQ(run.status, 0);
    // The banner is compared as plain text and only the remainder as a pattern, which avoids
    // escaping its stars.
    EXPECT_EQ(run.out.substr(0, banner.size()), banner);
    EXPECT_TRUE(std::regex_match(run.out.substr(banner.size()),
                                 std::regex("\n" + compiledLinePattern() + "Version " VIKORAN_VERSION "\n")))
        << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_F(CompilerProcess, BothSlashAndBackslashSeparateTheProgramNameFromItsPath) {
    // Whichever separator comes last ends the path, even if both kinds occur: tools\dos/zr and
    // tools/dos\zr both give zr.
    const struct {
        const char *argv0;
        const char *name;
    } cases[] = {
        {"zedrapin", "zedrapin"},
        {"C:\\TOOLS\\ZEDRAPIN.EXE", "ZEDRAPIN.EXE"},
        {"/opt/vikoran/bin/zedrapin", "zedrapin"},
        {"tools\\dos/zr", "zr"},
        {"tools/dos\\zr", "zr"},
    };
    for (const auto &c : cases) {
        ProcessResult run = runWith({c.argv0});
        EXPECT_EQ(run.status, 255);
        EXPECT_TRUE(std::regex_match(run.out, std::regex(usagePattern(c.name)))) << c.argv0 << "\n" << run.out;
    }
}

TEST_F(CompilerProcess, CompilesBothHalvesWithIncludesReportsAndImageBytes) {
    dir.write("font.zed", fontH + "// the second letter\n" + fontI);
    // The source mixes both line endings and puts two statements on one line. The byte 0x1A ends
    // the source; if the text behind it were read, the dash would be a syntax error.
    ProcessResult run = compile("INCLUDE \"font.zed\"\r\nSPACING 2\r\nTEXT1 \"HI\"\nSPACING 0\n"
                                "BLOCK2A \"IH\" BLOCK2C \"\"\n\x1a" "- never read",
                                {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // TEXT1 has a text, so no block of the first half is listed, while TEXT2 has none and its six
    // blocks are. HI at spacing 2 takes 3+2+1+2=8 bytes, leaving 4088 of 4096; IH at spacing 0
    // takes 1+3=4, leaving 124 of 128.
    EXPECT_EQ(run.out, reading +
                           "Open font.zed \n\n"
                           "... FILEENDE  font.zed \n"
                           "... FILEENDE  main.zed \n"
                           "\nErzeuge Outputfile\n"
                           "... Schreibe TEXT1     Max: 4096 Byte   noch   4088 Bytes frei ! \n"
                           "... Schreibe BLOCK2A     Max:  128 Byte   noch    124 Bytes frei ! \n"
                           "... Schreibe BLOCK2B     kein String definiert !\n"
                           "... Schreibe BLOCK2C     Max:  256 Byte   noch    256 Bytes frei ! \n"
                           "... Schreibe BLOCK2D     kein String definiert !\n"
                           "... Schreibe BLOCK2E     kein String definiert !\n"
                           "... Schreibe BLOCK2F     kein String definiert !\n");
    std::string expected(8192, '\0');
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    // The second half starts at 0x1000.
    expected.replace(0, 8, "\x1f\x04\x1f\0\0\x1f\0\0", 8);
    expected.replace(0x1000, 4, "\x1f\x1f\x04\x1f");
    EXPECT_EQ(image(), expected);
}

TEST_F(CompilerProcess, ASourceWithoutTextsGivesTwelveEmptyBlocksAndZeroBytes) {
    dir.write("OUT.ROM", oldImage);
    ProcessResult run = compile("// nothing but a comment\n");
    EXPECT_EQ(run.status, 0);
    std::string reports;
    for (const char *block : {"1A", "1B", "1C", "1D", "1E", "1F", "2A", "2B", "2C", "2D", "2E", "2F"})
        reports += std::string("... Schreibe BLOCK") + block + "     kein String definiert !\n";
    EXPECT_EQ(run.out, reading + "... FILEENDE  main.zed \n\nErzeuge Outputfile\n" + reports);
    // The old image is replaced completely: sections without a text are written as zeros rather
    // than left out or kept.
    EXPECT_EQ(image(), std::string(8192, '\0'));
}

TEST_F(CompilerProcess, AWholeHalfTextHidesTheBlocksOfItsHalf) {
    // The text of BLOCK1A uses characters without a glyph and would end the run with 255 if it
    // were drawn. Even an empty TEXT1 is enough to hide it.
    ProcessResult run = compile(fontI + "BLOCK1A \"no glyph here\"\nTEXT1 \"\"\nTEXT2 \"I\"\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("... Schreibe TEXT1     Max: 4096 Byte   noch   4096 Bytes frei ! \n"
                           "... Schreibe TEXT2     Max: 4096 Byte   noch   4094 Bytes frei ! \n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("BLOCK"), std::string::npos);
    EXPECT_EQ(image().substr(0x1000, 2), std::string("\x1f\0", 2));
}

// Glyphs are looked up only while the image is written: a text assigned
// before a code's second definition is drawn with the second one.
TEST_F(CompilerProcess, TextsAreDrawnWithTheNewestGlyphOfACode) {
    ProcessResult run = compile(glyph("'I'", "#", {"#"}) + "TEXT1 \"II\"\n" +
                                glyph("73", "##", {"", "#", "##"}) + "TEXT2 \"I\"\n");
    EXPECT_EQ(run.status, 0) << run.out;
    // In the second glyph column 1 is lit in rows 2 and 3 (2+4=6) and column 2 in row 3 (4),
    // followed by one dark spacing column. Had the first glyph been used, the text would begin
    // with 0x01.
    EXPECT_EQ(image().substr(0, 7), std::string("\x06\x04\0\x06\x04\0\0", 7));
    EXPECT_EQ(image().substr(0x1000, 4), std::string("\x06\x04\0\0", 4));
}

struct DiagnosticCase {
    const char *name;
    std::string source;
    // Only the part after the file name; the test puts the common beginning and the line end
    // around it.
    std::string err;
    int status;
};

// Each diagnostic ends the run while reading: on the error stream, with its
// number as status, before the output file is touched.
TEST_F(CompilerProcess, EveryDiagnosticNamesFileLineAndColumnAndLeavesTheOutputAlone) {
    // The string case shows the limit of 1000: the opening quote is in column 7, so character 1001
    // stands in column 1008, where the run ends. The two cases with 70000 characters would show
    // wrapped numbers if lines or columns were counted in 16 bits.
    const DiagnosticCase cases[] = {
        {"string of 1001 characters", "TEXT1 \"" + std::string(1001, 'a') + "\"",
         "Ze: 1  Sp: 1008 -> Zeichenbuffer überlauf", 1},
        {"question mark in a string", "TEXT1 \"a?\"", "Ze: 1  Sp: 9 -> String nicht richtig beendet", 2},
        {"string open at the end", "TEXT1 \"a", "Ze: 1  Sp: 9 -> String nicht richtig beendet", 2},
        {"hex escape without digit", "TEXT1 \"\\xG\"", "Ze: 1  Sp: 10 -> erwarte Hexziffer", 3},
        {"octal escape without digit", "TEXT1 \"\\08\"", "Ze: 1  Sp: 10 -> erwarte Oktalziffer", 4},
        {"number above 255", "SPACING 256", "Ze: 1  Sp: 11 -> Zahl größer 255", 5},
        {"unknown escape", "TEXT1 \"\\q\"", "Ze: 1  Sp: 9 -> Zahl größer 255", 5},
        {"character constant not closed", "DEFINE 'ab'", "Ze: 1  Sp: 10 -> erwarte \\ - Zeichen", 6},
        {"file that includes itself", "INCLUDE \"main.zed\"\n", "Ze: 2  Sp: 1 -> zu wenig Speicher vorhanden", 7},
        {"slash without comment", "/ x", "Ze: 1  Sp: 2 -> erwarte Kommentar", 8},
        {"misspelt keyword", "TEXT3 \"x\"", "Ze: 1  Sp: 6 -> Syntax Error", 9},
        {"number where a statement begins", "12", "Ze: 1  Sp: 3 -> Syntax Error", 9},
        {"code above 127 begins no token", "\n\n  \x84", "Ze: 3  Sp: 3 -> Syntax Error", 9},
        {"section without string", "TEXT1 12", "Ze: 1  Sp: 9 -> erwarte String", 10},
        {"define without code", "DEFINE x", "Ze: 1  Sp: 9 -> erwarte ASCII - Code", 11},
        {"header line missing", "DEFINE 1\r\n ##\r\n", "Ze: 2  Sp: 1 -> erwarte # - Zeichen", 12},
        {"spacing without number", "SPACING \"x\"", "Ze: 1  Sp: 12 -> erwarte Zahl", 13},
        {"more than 65535 # on a header line", "DEFINE 1\n" + std::string(65536, '#') + "\n",
         "Ze: 2  Sp: 65536 -> Zeichenbuffer überlauf", 1},
        {"line numbers beyond 16 bits", std::string(70000, '\n') + "-", "Ze: 70001  Sp: 1 -> Syntax Error", 9},
        {"column numbers beyond 16 bits", std::string(70000, ' ') + "-", "Ze: 1  Sp: 70001 -> Syntax Error", 9},
    };
    for (const DiagnosticCase &c : cases) {
        // The old image is written again for each case, so damage done by one case is not blamed
        // on the next.
        dir.write("OUT.ROM", oldImage);
        ProcessResult run = compile(c.source);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.err, "File: main.zed " + c.err + "\n") << c.name;
        // Only the beginning is compared, because the file that includes itself goes on to print
        // its Open lines.
        EXPECT_EQ(run.out.substr(0, reading.size()), reading) << c.name;
        EXPECT_EQ(run.out.find("Erzeuge"), std::string::npos) << c.name;
        EXPECT_EQ(image(), oldImage) << c.name;
    }
}

TEST_F(CompilerProcess, DiagnosticsNameTheFileBeingReadWhereverItStands) {
    dir.write("sub/inc.zed", "// included\n  #");
    ProcessResult run = compile("INCLUDE \"sub/inc.zed\"");
    EXPECT_EQ(run.status, 9);
    EXPECT_EQ(run.err, "File: sub/inc.zed Ze: 2  Sp: 3 -> Syntax Error\n");
    // The end message of the include is absent, as the run stopped inside it.
    EXPECT_EQ(run.out, reading + "Open sub/inc.zed \n\n");

    dir.write("sub/inc.zed", "");
    run = compile("INCLUDE \"sub/inc.zed\"\n  SPACING x");
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.err, "File: main.zed Ze: 2  Sp: 12 -> erwarte Zahl\n");
    EXPECT_EQ(run.out, reading + "Open sub/inc.zed \n\n... FILEENDE  sub/inc.zed \n");
}

// A chain of files, each including the next, up to file number `last`.
void writeChain(const ScratchDir &dir, int last, int files) {
    for (int i = 1; i <= files; ++i) {
        char name[16], next[16];
        std::snprintf(name, sizeof name, "f%04d.zed", i);
        std::snprintf(next, sizeof next, "f%04d.zed", i + 1);
        // The TEXT1 behind the INCLUDE is read only after the nested file has ended, so a good run
        // also proves the way back through the whole chain. Files from number `last` on include
        // nothing.
        dir.write(name, i < last ? "INCLUDE \"" + std::string(next) + "\" TEXT1 \"\"" : "TEXT2 \"\"");
    }
}

TEST_F(CompilerProcess, TheIncludeStackHoldsAThousandFiles) {
    // File 1001 exists but is not included, so the chain is exactly 1000 deep. The second call
    // makes file 1000 include it, one more than the stack holds.
    writeChain(dir, 1000, 1001);
    ProcessResult run = runWith({"zedrapin", "f0001.zed", "OUT.ROM"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(image().size(), 8192u);

    writeChain(dir, 1001, 1001);
    dir.write("OUT.ROM", oldImage);
    run = runWith({"zedrapin", "f0001.zed", "OUT.ROM"});
    EXPECT_EQ(run.status, 7);
    // The include string ends in column 19, and the reader already stands on the next word in
    // column 21 when the file is refused. The fixed four digits in the names keep this column the
    // same for every link.
    EXPECT_EQ(run.err, "File: f1000.zed Ze: 1  Sp: 21 -> zu wenig Speicher vorhanden\n");
    const std::string refused = "Open f1001.zed \n\n";  // printed, then refused
    EXPECT_EQ(run.out.substr(run.out.size() - refused.size()), refused);
    EXPECT_EQ(image(), oldImage);
}

TEST_F(CompilerProcess, AFileThatIncludesItselfStopsAtTheLimit) {
    ProcessResult run = compile("INCLUDE \"main.zed\"\n");
    EXPECT_EQ(run.status, 7);
    // The main file has no Open line of its own. With it on the stack 999 includes succeed, and
    // the refused one brings the lines to 1000.
    std::size_t opens = 0;
    for (std::size_t at = run.out.find("Open main.zed \n\n"); at != std::string::npos;
         at = run.out.find("Open main.zed \n\n", at + 1))
        ++opens;
    EXPECT_EQ(opens, 1000u);  // the last one is refused after its line is printed
}

TEST_F(CompilerProcess, FilesThatCannotBeOpenedEndWith255OnStandardOutput) {
    ProcessResult run = runWith({"zedrapin", "nosuch.zed", "OUT.ROM"});
    EXPECT_EQ(run.status, 255);
    // The line about reading is missing because the main file is opened before it is printed. A
    // missing include, tested further down, is reported after it.
    EXPECT_EQ(run.out, banner + "\nFile: nosuch.zed konnte nicht geöffnet werden\n");
    EXPECT_EQ(run.err, "");

    // Names are the user's own bytes, never converted; an option we do not know is a name too.
    for (const std::string name : {"n\x84me.zed", "-x", "--Help"}) {
        run = runWith({"zedrapin", name, "OUT.ROM"});
        EXPECT_EQ(run.status, 255) << name;
        // The byte 0x84 of the name comes out unchanged, next to the UTF-8 umlaut of the message
        // itself.
        EXPECT_EQ(run.out, banner + "\nFile: " + name + " konnte nicht geöffnet werden\n");
    }

    run = compile("INCLUDE \"missing.zed\"");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, reading + "Open missing.zed \n\nFile: missing.zed konnte nicht geöffnet werden\n");
    EXPECT_EQ(run.err, "");

    // An image that cannot be created is refused before any section is drawn.
    dir.write("main.zed", "");
    const struct {
        std::vector<std::string> argv;
        // The name as it appears in the message; when the argument is missing altogether it is
        // shown as (null).
        const char *shown;
    } outputs[] = {
        {{"zedrapin", "main.zed"}, "(null)"},
        {{"zedrapin", "main.zed", ""}, ""},
        {{"zedrapin", "main.zed", "no/such/dir/OUT.ROM"}, "no/such/dir/OUT.ROM"},
    };
    for (const auto &c : outputs) {
        run = runWith(c.argv);
        EXPECT_EQ(run.status, 255) << c.shown;
        // The message has to be the last thing printed, so no line about a section can follow it.
        EXPECT_TRUE(run.out.ends_with(std::string("\nErzeuge Outputfile\nFile: ") + c.shown +
                                      " konnte nicht geöffnet werden\n"))
            << run.out;
        EXPECT_EQ(run.err, "") << c.shown;
    }
}

// Options count wherever they stand; after "--" every argument is a file.
TEST_F(CompilerProcess, OptionsCountWhereverTheyStandAndDoubleDashEndsThem) {
    // "ü" (0x81) has a glyph: the source compiles only when read as UTF-8.
    dir.write("main.zed", glyph("0x81", "##", {"##", "##"}) + "TEXT1 \"\xC3\xBC\"\n");
    // Without --utf8 the two bytes of the ü are looked up one by one and have no glyph, hence 255.
    // The name --check is an option by itself but a file when written as ./--check or after the
    // double dash. A --format without its value ends with 255 too.
    const struct {
        std::vector<std::string> args;
        int status;
        const char *written;  // the one file the run leaves beside main.zed, or ""
        const char *start;    // what that file begins with
    } cases[] = {
        {{"main.zed", "--check", "--utf8"}, 0, "", ""},
        {{"main.zed", "--utf8", "OUT.ROM"}, 0, "OUT.ROM", "\x03\x03"},
        {{"main.zed", "OUT.ROM", "--format", "ihex", "--utf8"}, 0, "OUT.ROM", ":10000000"},
        {{"main.zed", "OUT.ROM", "--utf8", "ignored"}, 0, "OUT.ROM", "\x03\x03"},
        {{"--utf8", "main.zed", "./--check"}, 0, "--check", "\x03\x03"},
        {{"--utf8", "--", "main.zed", "--check"}, 0, "--check", "\x03\x03"},
        {{"main.zed", "OUT.ROM"}, 255, "", ""},
        {{"main.zed", "OUT.ROM", "--format"}, 255, "", ""},
        {{"main.zed", "OUT.ROM", "-h"}, 0, "", ""},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {"zedrapin"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult run = runWith(argv);
        std::string shown;
        for (const std::string &arg : c.args) shown += arg + " ";
        EXPECT_EQ(run.status, c.status) << shown << run.out << run.err;
        // Every name from the table is looked for, so an option mistaken for an output file is
        // noticed, not only a missing image.
        for (const char *name : {"OUT.ROM", "--check", "--utf8", "-h", "--format", "ihex", "ignored"})
            EXPECT_EQ(dir.exists(name), name == std::string(c.written)) << shown << ": " << name;
        if (*c.written) {
            EXPECT_EQ(dir.read(c.written).substr(0, std::strlen(c.start)), c.start) << shown;
            // The cases share one directory, so the written file has to go before the next case
            // checks that nothing was left behind.
            std::remove(dir.file(c.written).c_str());
        }
    }
    // Here the double dash makes --utf8 the input file, so the run fails on opening it and does
    // not switch the encoding.
    const ProcessResult run = runWith({"zedrapin", "--", "--utf8", "OUT.ROM"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, banner + "\nFile: --utf8 konnte nicht geöffnet werden\n");
}

// The character of the message is shown as the screen would show it, in UTF-8:
// control codes as their pictures, never as raw control bytes.
TEST_F(CompilerProcess, ACharacterWithoutGlyphEndsWith255AndKeepsTheOldImage) {
    // An escape that starts with a digit other than 0 is decimal: \127 gives code 127, where octal
    // would give 87.
    const struct {
        const char *escape;
        const char *message;
    } cases[] = {
        {"A", "Zeichen 65 'A' nicht in Zeichentabelle\n"},
        {"\\1", "Zeichen 1 '☺' nicht in Zeichentabelle\n"},
        {"\\a", "Zeichen 7 '•' nicht in Zeichentabelle\n"},
        {"\\t", "Zeichen 9 '○' nicht in Zeichentabelle\n"},
        {"\\n", "Zeichen 10 '◙' nicht in Zeichentabelle\n"},
        {"\\r", "Zeichen 13 '♪' nicht in Zeichentabelle\n"},
        {"\\x1b", "Zeichen 27 '←' nicht in Zeichentabelle\n"},
        {"\\127", "Zeichen 127 '⌂' nicht in Zeichentabelle\n"},
        {"\\x81", "Zeichen 129 'ü' nicht in Zeichentabelle\n"},
        {"\\xe1", "Zeichen 225 'ß' nicht in Zeichentabelle\n"},
    };
    for (const auto &c : cases) {
        dir.write("OUT.ROM", oldImage);
        // TEXT1 and the first characters of TEXT2 can be drawn, so the failure comes when part of
        // the image is already done. The old file must survive that too.
        ProcessResult run = compile(fontI + "TEXT1 \"I\"\nTEXT2 \"II" + c.escape + "\"");
        EXPECT_EQ(run.status, 255) << c.escape;
        EXPECT_NE(run.out.find(std::string("... Schreibe TEXT2     ") + c.message), std::string::npos)
            << c.escape << "\n" << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(image(), oldImage) << c.escape;
    }
}

TEST_F(CompilerProcess, OverflowReportsEverySectionThenKeepsTheOldImage) {
    // 16 glyphs of 7 columns fill BLOCK1A exactly at spacing 1, and overflow it at 2.
    const std::string seven = glyph("'x'", "#######", {".......", "", "", "", "", "", "", "."});
    // Each x takes 7+1=8 bytes, and 16 of them make 128. The spacing behind the last character
    // counts as well, which is why the final byte at 0x7F is dark.
    ProcessResult run = compile(seven + "BLOCK1A \"" + std::string(16, 'x') + "\"\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("... Schreibe BLOCK1A     Max:  128 Byte   noch      0 Bytes frei ! \n"
                           "... Schreibe BLOCK1B     kein"),
              std::string::npos)
        << run.out;
    // The first column has a dot in rows 1 and 8, giving 0x01 | 0x80 = 0x81; the other six have
    // row 1 only.
    EXPECT_EQ(image().substr(0, 8), std::string("\x81\x01\x01\x01\x01\x01\x01\0", 8));
    EXPECT_EQ(image()[0x7f], '\0');

    dir.write("OUT.ROM", oldImage);
    // At spacing 2 the sixteen characters need 16*9=144 bytes, 16 more than 128. The 300 in
    // BLOCK2F need 2700, which is 652 more than 2048.
    run = compile(seven + "SPACING 2 BLOCK1A \"" + std::string(16, 'x') + "\"\nBLOCK2F \"" + std::string(300, 'x') +
                  "\"\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("... Schreibe BLOCK1A     Max:  128 Byte   ist      16 Bytes zu lang ! \n"
                           "... Schreibe BLOCK1B     kein"),
              std::string::npos)
        << run.out;
    // A section that is too long does not end the run at once: the later ones are still measured
    // and reported, and the closing error line comes after the last of them.
    EXPECT_NE(run.out.find("... Schreibe BLOCK2F     Max: 2048 Byte   ist     652 Bytes zu lang ! \n"
                           "Error:  Outputfile nicht angelegt \n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(image(), oldImage);
}

TEST_F(CompilerProcess, ByteCountsOfWideGlyphsDoNotWrap) {
    const std::string widest = glyph("1", std::string(65535, '#'), {});
    // Two glyphs with their spacing need 2*65536=131072 bytes, 126976 more than 4096. A 16-bit
    // count would wrap to 0 and report that the text fits.
    ProcessResult run = compile(widest + "TEXT1 \"\\1\\1\"");
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("... Schreibe TEXT1     Max: 4096 Byte   ist   126976 Bytes zu lang ! \n"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(dir.exists("OUT.ROM"));
}

TEST_F(CompilerProcess, AFailedWriteEndsWith255AndKeepsTheOldImage) {
    ProcessOptions small;
    small.fileSizeLimit = 4096;  // room for the first half only
    dir.write("OUT.ROM", oldImage);
    ProcessResult run = compile(fontI + "TEXT1 \"I\" TEXT2 \"I\"", small);
    EXPECT_EQ(run.status, 255) << run.out;
    EXPECT_EQ(run.out.find("Error"), std::string::npos);
    // The reason after the colon is the system's own error text. It goes to the error stream,
    // unlike the message for a file that cannot be opened.
    EXPECT_EQ(run.err, "File: OUT.ROM konnte nicht geschrieben werden: File too large\n");
    EXPECT_EQ(image(), oldImage);

    dir.write("main.zed", "");
    // On Linux /dev/full can be opened, but writes to it fail for lack of space, which tests a
    // failing write without filling a disk.
    run = runWith({"zedrapin", "main.zed", "/dev/full"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "File: /dev/full konnte nicht geschrieben werden: No space left on device\n");
}

}  // namespace
