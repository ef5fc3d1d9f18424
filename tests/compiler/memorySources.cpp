/*
 * Serves source files to the compiler from strings in a map and collects what it prints in two
 * strings. useMemorySources hooks openMemoryFile and capture into the compiler; an open then wraps
 * a copy of the map's entry in a stdio stream whose reads, seeks and close run on that copy. The
 * globals are shared by all tests of a process, so each test pairs useMemorySources with
 * dropMemorySources.
 */
#include "tests/compiler/memorySources.h"

#include <cstdio>
#include <cstring>

#include "compiler/consoleText.h"
#include "compiler/zedrapin.h"

using namespace vikoran;
using namespace vikoran::zedrapin;

std::map<std::string, std::string> memoryFiles;
CapturedConsole captured;
MemoryFileStats memoryFileStats;

namespace {

struct MemoryFile {
    std::string bytes;  // a copy: a file keeps its contents while open, as on disk
    std::size_t position;
};

ssize_t readMemory(void *cookie, char *buffer, std::size_t size) {
    auto *file = static_cast<MemoryFile *>(cookie);
    // Cannot wrap below zero, because seekMemory refuses positions past the end. At the end count
    // is 0, which stdio takes as end of file.
    std::size_t left = file->bytes.size() - file->position;
    std::size_t count = size < left ? size : left;
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    return static_cast<ssize_t>(count);
}

int seekMemory(void *cookie, off64_t *offset, int whence) {
    auto *file = static_cast<MemoryFile *>(cookie);
    off64_t base = whence == SEEK_SET ? 0
                   : whence == SEEK_CUR ? static_cast<off64_t>(file->position)
                                        : static_cast<off64_t>(file->bytes.size());
    off64_t target = base + *offset;
    if (target < 0 || target > static_cast<off64_t>(file->bytes.size())) return -1;
    file->position = static_cast<std::size_t>(target);
    *offset = target;
    return 0;
}

int closeMemory(void *cookie) {
    delete static_cast<MemoryFile *>(cookie);
    --memoryFileStats.openNow;
    return 0;
}

std::FILE *openMemoryFile(const char *name) {
    auto found = memoryFiles.find(name);
    if (found == memoryFiles.end()) return nullptr;
    auto *file = new MemoryFile{found->second, 0};
    cookie_io_functions_t functions = {readMemory, nullptr, seekMemory, closeMemory};
    std::FILE *stream = fopencookie(file, "rb", functions);
    if (!stream) {
        // closeMemory runs only for a stream that exists, so the copy has to be freed here.
        delete file;
        return nullptr;
    }
    memoryFileStats.opened.push_back(name);
    // openNow falls again in closeMemory, while mostOpen keeps the peak.
    if (++memoryFileStats.openNow > memoryFileStats.mostOpen) memoryFileStats.mostOpen = memoryFileStats.openNow;
    return stream;
}

void capture(ConsoleStream stream, std::string_view bytes) {
    (stream == ConsoleStream::out ? captured.out : captured.err) += bytes;
}

void resetAll() {
    resetCompiler();
}

}  // namespace

void useMemorySources() {
    memoryFiles.clear();
    captured = {};
    memoryFileStats = {};
    sourceOpener = openMemoryFile;
    consoleHook = capture;
    resetAll();
}

void dropMemorySources() {
    resetAll();
    sourceOpener = nullptr;
    consoleHook = nullptr;
    memoryFiles.clear();
}
