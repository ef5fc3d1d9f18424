#include "expectedImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "consoleText.h"
#include "driver.h"
#include "imageWriter.h"
#include "sections.h"
#include "sourceReader.h"

namespace {

std::string compilerOut;
std::string compilerErr;

void keepConsole(ConsoleStream stream, std::string_view bytes) {
    (stream == ConsoleStream::err ? compilerErr : compilerOut).append(bytes);
}

// The lines of the compiler's report that tell why no image came out:
// its diagnostics, a missing glyph, a section too long, a file not opened.
std::string complaint() {
    std::string text = compilerErr;
    for (std::size_t at = 0; at < compilerOut.size();) {
        std::size_t end = compilerOut.find('\n', at);
        if (end == std::string::npos) end = compilerOut.size();
        const std::string line = compilerOut.substr(at, end - at);
        at = end + 1;
        for (const char *sign : {"zu lang", "nicht in Zeichentabelle", "Error:", "konnte nicht"})
            if (line.find(sign) != std::string::npos) {
                text += line + "\n";
                break;
            }
    }
    return text;
}

WrittenSection sectionFromTables(int index) {
    WrittenSection written;
    written.section = index;
    const Section &section = sectionTable[index];
    if (!section.text) return written;
    written.hasText = true;
    written.text.assign(section.text, section.length);
    written.spacing = section.spacing;
    for (unsigned char code : written.text) written.widths.push_back(newestGlyph(code)->width);
    return written;
}

// The sections in the order the image writer lays them out.
void takeSections(ExpectedImage &expected) {
    expected.sections.clear();
    for (int half = 0; half < halfCount; ++half) {
        const int whole = wholeHalfSection(half);
        if (sectionTable[whole].text) {
            expected.sections.push_back(sectionFromTables(whole));
            continue;
        }
        for (int i = 0; i < blocksPerHalf; ++i) expected.sections.push_back(sectionFromTables(firstBlockOf(half) + i));
    }
}

// The folder of a source whose name is longer than the compiler keeps,
// opened to name the source through it; -1 for a short name.
int openFolderOf(const std::string &name) {
    if (name.size() <= nameLimit) return -1;
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The compiler keeps 80 characters of a file name; a longer one is handed
// over by a short name through its folder, so that an INCLUDE beside it is
// found as the compiler finds it, or else by a short name of the file
// already opened.
std::string compilerName(const std::string &name, int fd, int folderFd) {
    if (name.size() <= nameLimit || fd < 0) return name;
    const std::size_t slash = name.rfind('/');
    const std::string throughFolder = "/proc/self/fd/" + std::to_string(folderFd) + "/" +
                                      name.substr(slash == std::string::npos ? 0 : slash + 1);
    if (folderFd >= 0 && throughFolder.size() <= nameLimit && access(throughFolder.c_str(), R_OK) == 0)
        return throughFolder;
    const std::string alias = "/proc/self/fd/" + std::to_string(fd);
    return access(alias.c_str(), R_OK) == 0 ? alias : name;
}

}  // namespace

void sectionsOfImage(ExpectedImage &expected) {
    expected.fromSource = false;
    expected.sections.assign(2, WrittenSection{});
    expected.sections[0].section = sectionText1;
    expected.sections[1].section = sectionText2;
}

// The one place that drives the compiler's parts: read the whole source,
// draw the image as writeImage would, and take the tables' texts and glyphs.
bool compileExpected(const std::string &name, bool utf8, ExpectedImage &expected, std::string &problem) {
    compilerOut.clear();
    compilerErr.clear();
    ConsoleHook previous = consoleHook;
    consoleHook = keepConsole;
    resetTables();
    resetReader();
    resetImageWriter();
    readSourcesAsUtf8(utf8);
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int folderFd = openFolderOf(name);
    const std::string given = compilerName(name, fd, folderFd);
    int status = 0;
    try {
        compileSource(given.c_str());
        checkImage();
    } catch (const RunEnd &end) {
        status = end.status;
    }
    if (fd >= 0) close(fd);
    if (folderFd >= 0) close(folderFd);
    if (status == 0) {
        std::memcpy(expected.bytes, drawnImage(), imageSize);
        expected.fromSource = true;
        takeSections(expected);
    }
    resetReader();
    resetTables();
    resetImageWriter();
    consoleHook = previous;
    if (status != 0) problem = complaint();
    return status == 0;
}

TextPlace placeOf(const ExpectedImage &expected, std::uint32_t address) {
    TextPlace place{nullptr, -1, -1, -1};
    for (const WrittenSection &written : expected.sections) {
        const SectionLayout &layout = sectionLayout[written.section];
        if (address < layout.address || address >= layout.address + layout.capacity) continue;
        place.written = &written;
        std::uint32_t at = layout.address;
        for (std::size_t i = 0; i < written.widths.size(); ++i) {
            const std::uint32_t next = at + written.widths[i] + written.spacing;
            if (address < next) {
                place.index = static_cast<long>(i);
                const std::uint32_t column = address - at;
                if (column < written.widths[i]) place.column = static_cast<int>(column);
                else place.spaceColumn = static_cast<int>(column - written.widths[i]);
                return place;
            }
            at = next;
        }
        return place;
    }
    return place;
}
