// vikoran-bild as a user meets it: exit statuses, messages, and files
// that are written whole or not at all.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/bild/bildRun.h"

namespace {

// An image with lit columns in BLOCK1A (bytes 0 to 3), in BLOCK1B (0x80 and 0xa8) and in the very
// last byte. At a width of 40, byte 0x80 + 40 is the first column of BLOCK1B's second band, so the
// fixtures also cover a band break.
std::string fewPixels() {
    std::string image(8192, '\0');
    image[0] = '\x01';
    image[1] = '\x03';
    image[2] = '\xff';
    image[3] = '\x80';
    image[0x80] = '\x18';
    image[0x80 + 40] = '\x0f';
    image[0x1fff] = '\x81';
    return image;
}

// A missing fixture reads as an empty string, so the comparison with real output fails and nothing
// is reported here.
std::string fixture(const char *name) {
    std::ifstream in(projectRoot + "/tests/bild/fixtures/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BildProcess, HelpAndVersion) {
    const ProcessResult help = runBild({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Aufruf: vikoran-bild BEFEHL BILD"), std::string::npos);
    const ProcessResult version = runBild({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("vikoran-bild ") + VIKORAN_VERSION + "\n");
}

// Bad input: a clear message on the error stream, nothing on standard
// output, and the status of its kind.
TEST(BildProcess, BadInputGetsAMessageAndItsStatus) {
    ScratchDir dir;
    dir.write("ok.rom", fewPixels());
    dir.write("short.rom", std::string(100, '\0'));
    dir.write("long.rom", std::string(9000, '\0'));
    // A plain open of a FIFO without a writer blocks, so the tool has to report it instead of
    // waiting for data.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // The message is only a part of the expected text, since the scratch folder's path differs
    // from run to run. Status 1 stands for a wrong call, including play without a terminal; status
    // 2 for a file that cannot be read or written.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    } cases[] = {
        {{}, 1, "kein Befehl angegeben"},
        {{"zeige", dir.file("ok.rom")}, 1, "unbekannter Befehl \"zeige\""},
        {{"show"}, 1, "show braucht ein Bild"},
        {{"show", dir.file("ok.rom"), "--breite", "3"}, 1, "unbekannte Option --breite"},
        {{"show", dir.file("ok.rom"), "--width", "0"}, 1, "--width braucht eine Spaltenzahl"},
        {{"show", dir.file("ok.rom"), "BLOCK3A"}, 1, "unbekannter Abschnitt \"BLOCK3A\""},
        {{"show", dir.file("nicht.rom")}, 2, "nicht.rom: Datei nicht gefunden"},
        {{"show", dir.path}, 2, ": ist ein Ordner"},
        {{"show", dir.file("fifo")}, 2, "fifo: ist eine FIFO"},
        {{"show", dir.file("short.rom")}, 2, "short.rom: ist nur 100 Bytes lang, ein Bild hat genau 8192 Bytes"},
        {{"show", dir.file("long.rom")}, 2, "long.rom: ist länger als 8192 Bytes (9000)"},
        {{"source", dir.file("ok.rom"), dir.file("nicht.zed")}, 2, "nicht.zed: Datei nicht gefunden"},
        {{"source", dir.file("ok.rom"), dir.file("fifo")}, 2, "fifo: ist eine FIFO"},
        {{"source", dir.file("ok.rom"), "-o"}, 1, "-o braucht einen Dateinamen"},
        {{"show", dir.file("ok.rom"), "-o", dir.file("x.zed")}, 1, "-o gilt nur für source"},
        {{"source", dir.file("ok.rom"), "-o", dir.path}, 2, "kann nicht geschrieben werden"},
        {{"png", dir.file("ok.rom")}, 1, "png braucht ein Bild und den Namen der PNG-Datei"},
        {{"play", dir.file("ok.rom")}, 1, "play braucht ein Terminal"},
    };
    for (const Case &c : cases) {
        const ProcessResult run = runBild(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << " in: " << run.err;
        EXPECT_EQ(run.out, "") << c.message;
    }
}

TEST(BildProcess, LenientReadsAShortOrLongFileWithANote) {
    ScratchDir dir;
    // The cut keeps the lit bytes 0 to 3 but ends inside BLOCK1A, whose 128 columns then need 28
    // dark ones to be complete.
    std::string shortImage = fewPixels().substr(0, 100);
    dir.write("short.rom", shortImage);
    const ProcessResult run = runBild({"--lenient", "show", dir.file("short.rom"), "BLOCK1A", "--width", "40"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("der Rest gilt als dunkel"), std::string::npos);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the heading and the first band.
    EXPECT_EQ(run.out.rfind("BLOCK1A 0000-007f\n|0000\n", 0), 0u) << run.out;
    // Four bytes too many: 8196 in place of 8192. Here --lenient follows the command, while above
    // it stands before it; both places must work.
    dir.write("long.rom", fewPixels() + "more");
    const ProcessResult source = runBild({"source", "--lenient", dir.file("long.rom")});
    EXPECT_EQ(source.status, 0);
    EXPECT_NE(source.err.find("nur die ersten 8192 Bytes"), std::string::npos);
}

// Into a pipe the view is plain text, whether NO_COLOR is set or not.
TEST(BildProcess, ShowIntoAPipeIsPlain) {
    ScratchDir dir;
    dir.write("few.rom", fewPixels());
    for (const std::vector<std::string> &env : {std::vector<std::string>{}, {"NO_COLOR=1"}}) {
        // The second section is named in lower case on purpose: names are accepted in either case.
        const ProcessResult run = runBild({"show", dir.file("few.rom"), "BLOCK1A", "block1b", "--width", "40"}, env);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, fixture("few-plain.txt"));
    }
    const ProcessResult ascii = runBild({"show", "--ascii", dir.file("few.rom"), "BLOCK1A"}, {"COLUMNS=40"});
    EXPECT_EQ(ascii.out, fixture("few-ascii.txt"));
}

// A font with an error is reported as the compiler reports it.
TEST(BildProcess, AFontWithAnErrorIsReportedWithFileLineAndColumn) {
    ScratchDir dir;
    dir.write("ok.rom", fewPixels());
    dir.write("bad.zed", "DEFINE 'A'\n#\n#\n\n\n\n\n\n\n\nSPACING \"x\"\n");
    // The compiler runs first, on the same path, because its message names the file and serves
    // below as the expected text.
    const ProcessResult compiler = runZedrapin(dir.file("bad.zed"), dir.file("bad.rom"));
    ASSERT_EQ(compiler.status, 13);
    const ProcessResult run = runBild({"source", dir.file("ok.rom"), dir.file("bad.zed")});
    EXPECT_EQ(run.status, 2);
    // The compiler's own status 13 becomes bild's status 2; only the message is carried over.
    // Searching for an empty string would succeed anywhere, so the next check spells the message
    // out.
    EXPECT_NE(run.err.find(compiler.err), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("bad.zed Ze: 12  Sp: 1 -> erwarte Zahl\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

struct PngSize {
    bool ok = false;
    unsigned width = 0, height = 0;
};

// Decodes the pixels as well as the header, so a picture cut off after its header still gives ok
// false. The size stays 0 by 0 only if the header itself cannot be read.
PngSize pngSize(const std::string &bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    PngSize size;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return size;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    size.ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    size.width = image.width;
    size.height = image.height;
    return size;
}

TEST(BildProcess, PngIsWrittenWholeAndKeepsTheModeOfTheFileItReplaces) {
    ScratchDir dir;
    dir.write("few.rom", fewPixels());
    dir.write("view.png", "old");
    // With the common umask 022 a newly made file would get 0644, so 0640 afterwards shows that
    // the mode was carried over.
    ASSERT_EQ(chmod(dir.file("view.png").c_str(), 0640), 0);
    const ProcessResult run = runBild({"png", dir.file("few.rom"), dir.file("view.png"), "BLOCK1A"});
    ASSERT_EQ(run.status, 0) << run.err;
    const PngSize size = pngSize(dir.read("view.png"));
    EXPECT_TRUE(size.ok);
    EXPECT_GT(size.width, 0u);
    struct stat info {};
    ASSERT_EQ(stat(dir.file("view.png").c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A picture with a second name is rewritten in place, so both names see it;
// a link to a file not yet there makes that file.
TEST(BildProcess, PngKeepsHardLinksTogetherAndCreatesTheTargetOfALink) {
    ScratchDir dir;
    dir.write("few.rom", fewPixels());
    dir.write("view.png", "old");
    // Both names now share one inode. Renaming a finished temporary file over view.png would leave
    // "old" under same.png and bring its link count down to 1; the two checks below would notice
    // either.
    ASSERT_EQ(link(dir.file("view.png").c_str(), dir.file("same.png").c_str()), 0);
    ProcessResult run = runBild({"png", dir.file("few.rom"), dir.file("view.png"), "BLOCK1A"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(pngSize(dir.read("same.png")).ok);
    struct stat info {};
    ASSERT_EQ(stat(dir.file("same.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2u);

    // A relative target is resolved from the folder of the link, so new.png belongs in the scratch
    // folder, whatever the working directory is.
    ASSERT_EQ(symlink("new.png", dir.file("link.png").c_str()), 0);
    run = runBild({"png", dir.file("few.rom"), dir.file("link.png"), "BLOCK1A"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Read by its own name: if the link had been replaced by a plain file, new.png would not
    // exist.
    EXPECT_TRUE(pngSize(dir.read("new.png")).ok);
}

TEST(BildProcess, PngThatCannotBeWrittenLeavesNothingBehind) {
    ScratchDir dir;
    dir.write("few.rom", fewPixels());
    dir.write("file", "x");
    // "file" is a regular file, so no path can lead through it; this fails for root too, whom
    // permissions would not stop.
    ProcessResult run = runBild({"png", dir.file("few.rom"), dir.file("file/view.png")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("kann nicht geschrieben werden"), std::string::npos) << run.err;
    // Image and picture are the same file here. The call must be refused before the image is
    // touched, so its bytes are compared afterwards.
    run = runBild({"png", dir.file("few.rom"), dir.file("few.rom")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(dir.read("few.rom"), fewPixels());
    // Only root can change to another user, so for others this part is skipped.
    if (geteuid() == 0) {
        // A folder the user may not write to: the old picture stays, no temporary file is left.
        dir.write("view.png", "old");
        // Others may enter and read the folder but not create files in it. With the image readable
        // as well, the failure has to come from writing.
        ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
        ASSERT_EQ(chmod(dir.file("few.rom").c_str(), 0644), 0);
        ProcessOptions options;
        // The other user may have no access to the directory the tests run in, so the process
        // starts in the root folder.
        options.workDir = "/";
        // The supplementary groups are cleared too, as one kept from root could still grant
        // access.
        const ProcessResult denied =
            runProcess("/usr/bin/setpriv", {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VIKORAN_BILD, "png",
                                            dir.file("few.rom"), dir.file("view.png")},
                       options);
        EXPECT_EQ(denied.status, 2) << denied.err;
        EXPECT_EQ(dir.read("view.png"), "old");
    }
    // ls -A also lists names that begin with a dot, so a hidden temporary file left by a failed
    // attempt above would show.
    const ProcessResult list = runProcess("/bin/ls", {"ls", "-A", dir.path}, {});
    EXPECT_EQ(list.out.find(".tmp"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("vikoran-neu"), std::string::npos) << list.out;
}

}  // namespace
