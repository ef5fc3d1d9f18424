/*
 * Carries out the commands that deal with the contents of a whole chip: writing them in another
 * format, describing them, and comparing them with what the chip should hold. Each command checks
 * its number of arguments first and then loads its files through loadDump or loadExpected, which
 * print their own problems, so that the command only has to return a status. verify brings a
 * source or an image into the same ExpectedImage before it compares, and it keeps the identity of
 * that file so that a picture is not written over it.
 */
#include "bild/chipCommands.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "bild/bild.h"
#include "bild/expectedImage.h"
#include "bild/imageInput.h"
#include "bild/info.h"
#include "bild/outputFile.h"
#include "bild/picture.h"
#include "bild/verify.h"
#include "common/imageFormats.h"
#include "common/sections.h"

namespace vikoran::bild {

namespace {

// verify keeps status 1 for "they differ": its wrong command lines are 2.
int usageProblem(const std::string &text, int status) {
    usageError(text);
    return status;
}

bool loadDump(const std::string &path, bool lenient, DumpInput &dump) {
    std::string problem, warning;
    if (!readDumpFile(path, lenient, dump, problem, warning)) {
        complain(problem);
        return false;
    }
    // A warning does not stop the command; the dump is used as it was read.
    if (!warning.empty()) complain(warning);
    return true;
}

bool endsWithZed(const std::string &name) {
    // A shorter name would make the start position below wrap around to a huge number.
    if (name.size() < 4) return false;
    std::string ending = name.substr(name.size() - 4);
    // Only the letters A to Z are folded, whatever the locale, so "CHIP.ZED" counts as a source
    // too.
    for (char &c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ending == ".zed";
}

// What the chip should hold: a source (named *.zed) compiled in memory, or
// an image in any format.
bool loadExpected(const ChipOptions &options, ExpectedImage &expected, std::uint64_t &device, std::uint64_t &inode) {
    const std::string &name = options.arguments[0];
    std::string problem, warning;
    if (endsWithZed(name)) {
        InputFile file;
        if (!openRegularFile(name, file, problem)) {  // a FIFO or a folder never reaches the compiler
            complain(problem);
            return false;
        }
        // The file was opened only for the check and its identity; the compiler gets the name, not
        // this file.
        closeInputFile(file);
        device = file.device;
        inode = file.inode;
        if (compileExpected(name, options.utf8, expected, problem)) return true;
        // The compiler's messages are printed as they are, and the line after them names the
        // source.
        std::fputs(problem.c_str(), stderr);
        complain(name + ": aus der Quelle entsteht kein Bild");
        return false;
    }
    ImageInput image;
    if (!readImageFile(name, options.lenient, image, problem, warning)) {
        complain(problem);
        return false;
    }
    if (!warning.empty()) complain(warning);
    // The bytes have to be in place first, since sectionsOfImage gets nothing but expected to work
    // from.
    std::memcpy(expected.bytes, image.bytes, imageSize);
    sectionsOfImage(expected);
    device = image.device;
    inode = image.inode;
    return true;
}

bool sameFile(const std::string &path, std::uint64_t device, std::uint64_t inode) {
    struct stat info {};
    // stat follows links, so a link to the file counts as the file. A path that does not exist yet
    // gives false, which is the usual case for a new picture.
    return stat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

// The 8 KB of the dump the picture shows: those compared at --offset, or
// the part of a larger chip that holds the first difference.
std::size_t picturedPart(const Comparison &c) {
    // Integer division rounds down to the start of an 8 KB part: a first difference at 10000 gives
    // 10000 / 8192 = 1 and so 8192.
    return c.differing.empty() ? 0 : c.differing.front() / imageSize * imageSize;
}

// The compared part of the dump as png draws it, the differing columns marked.
bool writeVerifyPicture(const ChipOptions &options, const DumpInput &dump, const Comparison &c, std::uint64_t device,
                        std::uint64_t inode) {
    // Two files must not be overwritten: the expected one is compared here, and the identity of
    // the dump goes to replaceFile below.
    if (sameFile(options.png, device, inode)) {
        complain(options.png + ": ist das erwartete Bild selbst und wird nicht \u00fcberschrieben");
        return false;
    }
    const std::size_t part = picturedPart(c);
    // One mark for each byte of the pictured part. With part at 8192, a difference at 10000 marks
    // byte 1808; those beyond the part are left out.
    std::vector<std::uint8_t> marks(imageSize, 0);
    for (std::uint32_t a : c.differing)
        if (a - part < imageSize) marks[a - part] = 1;
    // windowStart leads to the compared window within the dump and part to the 8 KB within that
    // window; the marks count from the same place.
    const Picture picture = drawPicture(dump.bytes.data() + c.windowStart + part, {sectionText1, sectionText2},
                                        defaultPictureColumns, marks.data());
    std::vector<std::uint8_t> png;
    std::string problem;
    if (!encodePng(picture, png)) {
        complain(options.png + ": das PNG-Bild kann nicht erzeugt werden");
        return false;
    }
    if (!replaceFile(options.png, png, dump.device, dump.inode, problem)) {
        complain(problem);
        return false;
    }
    return true;
}

}  // namespace

int convertCommand(const ChipOptions &options) {
    if (options.arguments.size() != 2) return usageError("convert braucht ein Bild und den Namen der neuen Datei");
    const std::string &out = options.arguments[1];
    // The ending of the file name decides only as long as no --format is given; a given one
    // replaces it.
    ImageFormat format = formatByExtension(out);
    if (!options.format.empty() && !formatByName(options.format, format))
        return usageError("--format braucht bin, ihex oder srec");
    DumpInput dump;
    if (!loadDump(options.arguments[0], options.lenient, dump)) return statusFile;
    // Takes the length from the dump, so all of its bytes are written and not just the first 8192.
    const std::string text = writeImageFormat(dump.bytes.data(), dump.bytes.size(), format);
    std::string problem;
    if (!replaceFile(out, std::vector<std::uint8_t>(text.begin(), text.end()), dump.device, dump.inode, problem)) {
        complain(problem);
        return statusFile;
    }
    return statusOk;
}

int infoCommand(const ChipOptions &options) {
    if (options.arguments.size() != 1) return usageError("info zeigt ein Bild");
    DumpInput dump;
    if (!loadDump(options.arguments[0], options.lenient, dump)) return statusFile;
    const std::string text = options.json ? infoJson(dump.bytes, dump.format)
                                          : infoReport(options.arguments[0], dump.bytes, dump.format);
    return writeStdout(text) ? statusOk : statusFile;
}

// Status 0 when equal, 1 when they differ, 2 for a file or a wrong command line.
int verifyCommand(const ChipOptions &options) {
    if (options.arguments.size() != 2)
        return usageProblem("verify braucht das erwartete Bild (oder seine Quelle) und den Dump", statusFile);
    ExpectedImage expected;
    std::uint64_t device = 0, inode = 0;
    if (!loadExpected(options, expected, device, inode)) return statusFile;
    DumpInput dump;
    if (!loadDump(options.arguments[1], options.lenient, dump)) return statusFile;
    // A negative offset means none was given. An offset that leaves exactly 8192 bytes is
    // accepted: in a dump of 16384 bytes 8192 passes and 8193 does not.
    if (options.offset >= 0 && static_cast<std::size_t>(options.offset) + imageSize > dump.bytes.size())
        return usageProblem("--offset " + std::to_string(options.offset) + ": dahinter stehen keine 8192 Bytes mehr (" +
                                options.arguments[1] + " hat " + std::to_string(dump.bytes.size()) + ")",
                            statusFile);
    const Comparison c = compareDump(expected, dump.bytes, options.offset);
    // The picture comes before the report, so if it cannot be written the run ends with 2 and
    // prints no result.
    if (!options.png.empty() && !writeVerifyPicture(options, dump, c, device, inode)) return statusFile;
    const std::string text = options.json ? verifyJson(expected, c)
                                          : verifyReport(expected, dump.bytes, c, options.arguments[0], options.arguments[1]);
    if (!writeStdout(text)) return statusFile;
    // The 1 is written out because statusUsage, which has the same value, would say something else
    // here.
    return c.equal ? statusOk : 1;
}

}  // namespace vikoran::bild
