#include "fontSource.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <unordered_set>

#include "consoleText.h"
#include "driver.h"
#include "sourceReader.h"

namespace {

// What the compiler says while it reads: its progress report is not ours
// to print, its complaints are kept for the user.
std::string compilerOut;
std::string compilerErr;

void keepConsole(ConsoleStream stream, std::string_view bytes) {
    (stream == ConsoleStream::err ? compilerErr : compilerOut).append(bytes);
}

// The compiler's complaint: its diagnostic, or the last line it printed
// (a file that cannot be opened is reported on standard output).
std::string complaint() {
    if (!compilerErr.empty()) return compilerErr;
    std::string text = compilerOut;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t lineStart = text.rfind('\n');
    return (lineStart == std::string::npos ? text : text.substr(lineStart + 1)) + "\n";
}

void takeGlyphs(Font &font) {
    std::unordered_set<char32_t> seen;
    for (const Glyph *g = glyphTable; g; g = g->next) {
        if (!seen.insert(g->code).second) continue;  // newest first: the first of a code is the one in force
        if (g->code == 0) continue;   // a code 0 would end every string
        font.glyphs.push_back({g->code, std::vector<std::uint8_t>(g->columns, g->columns + g->width)});
    }
    for (const Section &section : sectionTable)
        if (section.text) font.assignsTexts = true;
}

// The compiler cuts file names at 80 characters; the font is handed to it
// by a short name, and its reports are given the real name back. The short
// name goes through the font's folder, opened, so that the font's own
// INCLUDEs are found beside it; where even that is too long, it is the
// file already opened.
std::string shortName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string shortNameInFolder(int folderFd, const std::string &name) {
    const std::size_t slash = name.rfind('/');
    return shortName(folderFd) + "/" + (slash == std::string::npos ? name : name.substr(slash + 1));
}

void restoreName(std::string &text, const std::string &alias, const std::string &name) {
    for (std::size_t at = text.find(alias); at != std::string::npos; at = text.find(alias, at + name.size()))
        text.replace(at, alias.size(), name);
}

}  // namespace

bool readFontSource(const std::string &name, Font &font, std::string &problem) {
    bool readsPath = false;
    return readFontSource(name, font, problem, std::string(), readsPath);
}

bool readFontSource(const std::string &name, Font &font, std::string &problem, const std::string &path,
                    bool &readsPath) {
    font = Font{};
    font.name = name;
    compilerOut.clear();
    compilerErr.clear();
    ConsoleHook previous = consoleHook;
    consoleHook = keepConsole;
    resetTables();
    resetReader();
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A name the compiler keeps whole is handed over as it is, so that the
    // font's own INCLUDEs are found beside it, as zedrapin will find them.
    const bool tooLong = name.size() > nameLimit;
    int folderFd = -1;
    std::string alias = name;
    if (tooLong) {
        const std::size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
        folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0 && shortNameInFolder(folderFd, name).size() <= nameLimit &&
            access(shortNameInFolder(folderFd, name).c_str(), R_OK) == 0)
            alias = shortNameInFolder(folderFd, name);
        else if (fd >= 0 && access(shortName(fd).c_str(), R_OK) == 0)
            alias = shortName(fd);
    }
    // Through the opened file alone, the folder beside it is searched first.
    const char *searched = std::getenv("ZEDRAPIN_PATH");
    const std::string oldSearch = searched ? searched : "";
    if (alias == shortName(fd) && folderFd >= 0) {
        const std::string beside = shortName(folderFd) + (searched ? ":" + oldSearch : "");
        setenv("ZEDRAPIN_PATH", beside.c_str(), 1);
    }
    int status = 0;
    try {
        compileSource(alias.c_str());
    } catch (const RunEnd &end) {
        status = end.status;
    }
    if (fd >= 0) close(fd);
    if (folderFd >= 0) close(folderFd);
    if (searched) setenv("ZEDRAPIN_PATH", oldSearch.c_str(), 1);
    else unsetenv("ZEDRAPIN_PATH");
    if (status == 0) takeGlyphs(font);
    readsPath = !path.empty() && readAsSource(path.c_str());
    resetReader();
    resetTables();
    consoleHook = previous;
    if (status != 0) {
        problem = complaint();
        if (alias != name) restoreName(problem, alias, name);
    }
    return status == 0;
}
