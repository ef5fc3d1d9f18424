// Runs the whole compiler on arbitrary bytes as its main source file, once
// reading them byte for byte and once as UTF-8 (--utf8). Every
// INCLUDE reads the same bytes again, up to a small nesting depth beyond
// which (as for an empty name) the file cannot be opened: a thousand levels
// of the same file would spend the fuzzer's time re-reading one prefix. The
// console is silenced and the image goes to the null device, so a run
// touches no file. Each run starts from and returns to the empty state.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "compiler/consoleText.h"
#include "compiler/driver.h"
#include "compiler/sourceReader.h"

using namespace vikoran;
using namespace vikoran::zedrapin;

namespace {

constexpr int nestingLimit = 12;
const std::uint8_t *fuzzBytes = nullptr;
std::size_t fuzzSize = 0;

ssize_t readFuzz(void *cookie, char *buffer, std::size_t size) {
    auto *position = static_cast<std::size_t *>(cookie);
    std::size_t count = fuzzSize - *position < size ? fuzzSize - *position : size;
    if (count > 0) std::memcpy(buffer, fuzzBytes + *position, count);
    *position += count;
    return static_cast<ssize_t>(count);
}

int seekFuzz(void *cookie, off64_t *offset, int whence) {
    auto *position = static_cast<std::size_t *>(cookie);
    off64_t base = whence == SEEK_SET ? 0
                   : whence == SEEK_CUR ? static_cast<off64_t>(*position)
                                        : static_cast<off64_t>(fuzzSize);
    off64_t target = base + *offset;
    if (target < 0 || target > static_cast<off64_t>(fuzzSize)) return -1;
    *position = static_cast<std::size_t>(target);
    *offset = target;
    return 0;
}

// The files open now: a suspended file stays open, so this is the nesting.
int openFiles = 0;

int closeFuzz(void *cookie) {
    delete static_cast<std::size_t *>(cookie);
    --openFiles;
    return 0;
}

std::FILE *openFuzz(const char *name) {
    if (name[0] == 0 || openFiles > nestingLimit) return nullptr;
    auto *position = new std::size_t(0);
    std::FILE *file = fopencookie(position, "rb", {readFuzz, nullptr, seekFuzz, closeFuzz});
    if (!file) delete position;
    else ++openFiles;
    return file;
}

void silence(ConsoleStream, std::string_view) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzBytes = data;
    fuzzSize = size;
    sourceOpener = openFuzz;
    consoleHook = silence;
    char program[] = "zedrapin", utf8[] = "--utf8", source[] = "fuzz.zed", output[] = "/dev/null";
    char *bytewise[] = {program, source, output, nullptr};
    runCompiler(3, bytewise);
    char *asUtf8[] = {program, utf8, source, output, nullptr};
    runCompiler(4, asUtf8);
    return 0;
}
