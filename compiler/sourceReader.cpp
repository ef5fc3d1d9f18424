#include "compiler/sourceReader.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/cp437.h"
#include "common/utf8.h"
#include "compiler/consoleText.h"

namespace vikoran::zedrapin {

SourceOpener sourceOpener = nullptr;

namespace readerInternals {
ReaderState state = {endOfFile, 1, 0, nullptr, nullptr, false};
}  // namespace readerInternals

char tokenText[tokenLimit + 2];
std::size_t tokenSize = 0;
MarkedChar markedChars[tokenLimit + 2];
std::size_t markedCount = 0;

namespace {

using readerInternals::state;
using readerInternals::runLength;
using readerInternals::takeRun;

// Reads start small after every open, since an included font is often
// short, and grow to large blocks for long files.
constexpr std::size_t smallestRead = 4096;
constexpr std::size_t largestRead = 1 << 16;

// One entry of the include stack. A suspended file stays open, with its
// unread bytes in its own buffer, so that a pipe or a file replaced on disk
// is read exactly once.
struct SourceFrame {
    SourceFrame *next;
    char name[nameLimit + 1];  // as given, cut to nameLimit: for messages
    std::string path;          // where it was found: the folder for its own includes
    std::FILE *file;
    unsigned char *bytes;      // readSize + wideScan bytes
    std::size_t readSize;
    bool ended;                // the file has ended: nothing more is read from it
    bool failed;               // the read that ended it failed
    ReaderState suspended;     // the reader's state while the file is suspended
};

SourceFrame *top = nullptr;
int depth = 0;
bool utf8Sources = false;

// The files read in this run, by device and inode, newest first.
struct SourceIdentity {
    SourceIdentity *next;
    dev_t device;
    ino_t inode;
};
SourceIdentity *identities = nullptr;

// Gives false when there is no memory for it.
bool rememberIdentity(std::FILE *file) {
    int fd = fileno(file);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) return true;  // not a file of the file system
    auto *entry = new (std::nothrow) SourceIdentity{identities, info.st_dev, info.st_ino};
    if (!entry) return false;
    identities = entry;
    return true;
}

void forgetIdentities() {
    while (identities) {
        SourceIdentity *older = identities->next;
        delete identities;
        identities = older;
    }
}

// A thousand nested files stay open at once: make room for them, as far as
// the hard limit allows.
void raiseOpenFileLimit() {
    constexpr rlim_t wanted = includeDepthLimit + 64;
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted ? wanted : limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

std::FILE *openPath(const std::string &path) {
    std::FILE *file = sourceOpener ? sourceOpener(path.c_str()) : std::fopen(path.c_str(), "rb");
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// The folder of the running program's data: ../share/zedrapin beside the
// folder that holds the executable; empty when that cannot be told.
const std::string &installedDataFolder() {
    static const std::string folder = [] {
        char exe[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (length <= 0) return std::string();
        std::string path(exe, static_cast<std::size_t>(length));
        std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) return std::string();
        return path.substr(0, slash) + "/../share/zedrapin";
    }();
    return folder;
}

std::string joinPath(const std::string &folder, const char *name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Offers the name in each folder of ZEDRAPIN_PATH and then in the installed
// data folder, in this order, until take accepts one.
template <typename Take>
bool forEachSearchFolder(const char *name, Take take) {
    if (const char *list = std::getenv("ZEDRAPIN_PATH")) {
        for (const char *p = list; *p;) {
            const char *end = std::strchr(p, ':');
            std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
            if (length > 0 && take(joinPath(std::string(p, length), name))) return true;
            p += length + (end ? 1 : 0);
        }
    }
    return !installedDataFolder().empty() && take(joinPath(installedDataFolder(), name));
}

// Opens an included file: as written first, then in the folders searched
// for includes, in their order. Gives null when it is found nowhere.
std::FILE *openIncluded(SourceFrame &frame, const SourceFrame &includer) {
    frame.path = frame.name;
    std::FILE *file = openPath(frame.path);
    if (file || frame.name[0] == '/' || frame.name[0] == 0) return file;
    std::size_t slash = includer.path.rfind('/');
    if (slash != std::string::npos) {
        frame.path = joinPath(includer.path.substr(0, slash + 1), frame.name);
        if ((file = openPath(frame.path))) return file;
    }
    std::string path;
    if (forEachSearchFolder(frame.name, [&](const std::string &candidate) {
            path = candidate;
            return (file = openPath(candidate)) != nullptr;
        })) {
        frame.path = path;
        return file;
    }
    frame.path = frame.name;
    return nullptr;
}

unsigned char *newBuffer(std::size_t readSize) {
    auto *bytes = new (std::nothrow) unsigned char[readSize + wideScan];
    if (!bytes) fatal(diagNoMemory);
    return bytes;
}

void releaseFrame(SourceFrame *frame) {
    if (frame->file) std::fclose(frame->file);
    delete[] frame->bytes;
    delete frame;
}

// Reads the next block of the current file; gives false at its end. A short
// read is the end: a terminal's end of file (one Ctrl-D) is a read of no
// bytes, and stdio would wait for more behind it.
bool readBlock() {
    if (!top || top->ended) {
        if (top && top->failed) cannotOpen(top->name);
        return false;
    }
    if (top->readSize < largestRead && state.end == top->bytes + top->readSize) {
        // the last read filled the buffer: a long file, read on in larger blocks
        delete[] top->bytes;
        top->bytes = nullptr;
        top->readSize *= 2;
        top->bytes = newBuffer(top->readSize);
    }
    std::size_t got = std::fread(top->bytes, 1, top->readSize, top->file);
    state.next = top->bytes;
    state.end = top->bytes + got;
    if (got < top->readSize) {
        top->ended = true;
        top->failed = std::ferror(top->file) != 0;
    }
    if (got == 0 && top->failed) cannotOpen(top->name);
    return got > 0;
}

// A file that begins with the UTF-8 byte order mark is read as UTF-8; the
// mark itself is no character.
void takeByteOrderMark() {
    static const unsigned char mark[3] = {0xEF, 0xBB, 0xBF};
    if (!readBlock()) return;
    if (state.end - state.next >= 3 && std::memcmp(state.next, mark, 3) == 0) {
        state.next += 3;
        state.utf8 = true;
    }
}

// Makes the frame of a file just opened the current one; the lookahead is
// its first character.
void startFrame(SourceFrame *frame) {
    frame->next = top;
    top = frame;
    ++depth;
    state.next = state.end = frame->bytes;
    state.utf8 = utf8Sources;
    state.line = 1;
    state.column = 0;
    takeByteOrderMark();
    readChar();
}

// The next byte under the DOS text rules: carriage returns dropped, byte 26
// the end of the file, and nothing behind it read.
int nextByte() {
    int c;
    do {
        if (state.next == state.end && !readBlock()) return endOfFile;
        c = *state.next++;
    } while (c == '\r');
    if (c != 26) return c;
    state.next = state.end;
    top->ended = true;
    return endOfFile;
}

[[noreturn]] void badCharacter(int diagnostic) {
    ++state.column;  // the position of the character that is wrong
    fatal(diagnostic);
}

// The lead byte of a UTF-8 sequence was just taken: reads the rest and gives
// the character's glyph code, marked.
int utf8Character(int lead) {
    Utf8Lead form = utf8Lead(lead);
    if (form.length == 0) badCharacter(diagBadUtf8);  // a continuation byte, or a lead of no valid form
    char32_t value = form.value;
    for (int i = 1; i < form.length; ++i) {
        int c = nextByte();
        if (!isUtf8Continuation(c)) badCharacter(diagBadUtf8);
        value = value << 6 | static_cast<char32_t>(c & 0x3F);
    }
    if (!isUtf8Character(value, form.smallest)) badCharacter(diagBadUtf8);
    return utf8Mark | static_cast<int>(glyphCodeOf(value));
}

}  // namespace

// readChar for a byte that is not plain, or one still to be read.
int readerInternals::readCharByRules() {
    int c = nextByte();
    if (c >= 0x80 && state.utf8) c = utf8Character(c);
    return takeCharacter(c);
}

#if defined(__SSE2__)
namespace {

// findListedStop for a set of so many listed bytes: only those are compared.
template <int listedCount>
const unsigned char *findStopComparing(const RunStops &set, const unsigned char *p, const unsigned char *end) {
    const __m128i control = _mm_set1_epi8(26);
    __m128i listed[listedCount > 0 ? listedCount : 1];
    for (int i = 0; i < listedCount; ++i) listed[i] = _mm_set1_epi8(static_cast<char>(set.listedBytes[i]));
    for (; p < end; p += wideScan) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hits = _mm_cmpeq_epi8(_mm_min_epu8(block, control), block);
        for (int i = 0; i < listedCount; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, listed[i]));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits) | _mm_movemask_epi8(block));
        if (end - p < static_cast<std::ptrdiff_t>(wideScan)) mask &= (1u << (end - p)) - 1;
        for (; mask != 0; mask &= mask - 1) {
            const unsigned char *candidate = p + __builtin_ctz(mask);
            if (set.stops[*candidate]) return candidate;
        }
    }
    return end;
}

}  // namespace
#endif

// The first stop in [p, end), or end. Searches whole blocks, also behind
// end, and ignores what it finds there: each control code, byte from 128 on
// and listed byte found is looked up in the table.
const unsigned char *readerInternals::findListedStop(const RunStops &set, const unsigned char *p, const unsigned char *end) {
#if defined(__SSE2__)
    static_assert(listedLimit == 3);
    switch (set.listedCount) {
    case 0: return findStopComparing<0>(set, p, end);
    case 1: return findStopComparing<1>(set, p, end);
    case 2: return findStopComparing<2>(set, p, end);
    default: return findStopComparing<3>(set, p, end);
    }
#else
    while (p < end && !set.stops[*p]) ++p;
    return p;
#endif
}

namespace {

// A picture's dark pixels are space, tab, vertical tab and form feed; any
// other character is lit, a UTF-8 one too.
void markPixel(std::uint8_t &column, std::uint8_t bit, int c) {
    if (c != ' ' && c != '\t' && c != '\v' && c != '\f') column = static_cast<std::uint8_t>(column | bit);
}

}  // namespace

std::size_t skipHashRun(std::size_t limit) {
    static constexpr RunStops hashRun = runStops([](int c) { return c != '#'; });
    std::size_t count = 0;
    while (count < limit && state.lookahead == '#') {
        std::size_t run = runLength(hashRun, limit - count - 1);
        count += 1 + run;
        if (run > 0) takeRun(run);
        readChar();
    }
    return count;
}

namespace {

// Each column takes the lookahead, and with it the run of plain bytes
// behind it as far as the width goes. Kept out of line: most rows take the
// short way.
[[gnu::noinline]] void readRowByRuns(std::uint8_t *columns, std::size_t width, std::uint8_t bit) {
    static constexpr RunStops rowRun = listedStops(std::string_view("\0", 1));  // a code 0 ends the row
    std::size_t column = 0;
    while (column < width && state.lookahead != 0 && state.lookahead != '\n' && state.lookahead != endOfFile) {
        std::size_t run = runLength(rowRun, width - column - 1);
        const unsigned char *bytes = state.next;  // a copy: the pixel writes might alias the state
        markPixel(columns[column], bit, state.lookahead);
        for (std::size_t i = 0; i < run; ++i) markPixel(columns[column + 1 + i], bit, bytes[i]);
        column += run + 1;
        if (run > 0) takeRun(run);
        readChar();
    }
    skipLine();
}

#if defined(__SSE2__)
// A row line of at most 15 characters, the line feed within the next 16
// bytes, no byte below 27 before it: the whole row in one block. Gives
// false, having changed nothing, for any other row (one with a tab, say).
bool readShortRow(std::uint8_t *columns, std::size_t width, std::uint8_t bit) {
    if (state.utf8 || state.lookahead == endOfFile || state.lookahead == '\n' || state.next == nullptr) return false;
    const unsigned char *row = state.next - 1;  // the lookahead's byte
    std::ptrdiff_t held = state.end - row;
    if (held <= 0 || row[0] != state.lookahead) return false;
    // The buffer goes on behind the bytes read, so the block may be loaded whole.
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row));
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(26)), block);
    unsigned inside = held >= static_cast<std::ptrdiff_t>(wideScan) ? 0xFFFFu : (1u << held) - 1;
    unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(low)) & inside;
    if (stops == 0) return false;
    unsigned length = static_cast<unsigned>(__builtin_ctz(stops));
    if (row[length] != '\n') return false;
    // Before the line feed no byte is below 27: of the dark pixels only spaces are left.
    __m128i dark = _mm_cmpeq_epi8(block, _mm_set1_epi8(' '));
    unsigned drawn = length < width ? length : static_cast<unsigned>(width);
    unsigned lit = ~static_cast<unsigned>(_mm_movemask_epi8(dark)) & ((1u << drawn) - 1);
    if (drawn >= 8) {
        // The first eight columns in one step: the bit where the pixel is lit.
        std::uint64_t add, have;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(&add), _mm_andnot_si128(dark, _mm_set1_epi8(static_cast<char>(bit))));
        std::memcpy(&have, columns, 8);
        have |= add;
        std::memcpy(columns, &have, 8);
        lit &= ~0xFFu;
    }
    for (; lit != 0; lit &= lit - 1) {
        std::uint8_t &column = columns[__builtin_ctz(lit)];
        column = static_cast<std::uint8_t>(column | bit);
    }
    state.next = row + length + 1;
    ++state.line;
    state.column = 0;
    readChar();
    return true;
}
#else
bool readShortRow(std::uint8_t *, std::size_t, std::uint8_t) {
    return false;
}
#endif

}  // namespace

// Most row lines are short: those are taken in one block.
void readPictureRow(std::uint8_t *columns, std::size_t width, std::uint8_t bit) {
    if (!readShortRow(columns, width, bit)) readRowByRuns(columns, width, bit);
}

void skipBlanks() {
    do {
        readChar();
    } while (isBlank(state.lookahead));
}

void skipLine() {
    static constexpr RunStops restOfLine = listedStops("");
    while (state.lookahead != '\n' && state.lookahead != endOfFile) {
        skipRun(restOfLine);
        readChar();
    }
    readChar();
}

void tokenOverflow() {
    fatal(diagBufferOverflow);
}

void putUtf8Char(int c) {
    char32_t code = glyphCodeOfChar(c);
    bool own = code >= ownGlyphBase;
    if (own || code < 32 || code == 127) markedChars[markedCount++] = {tokenSize, code};
    tokenText[tokenSize++] = own ? ownGlyphStandIn : static_cast<char>(code);
}

std::string tokenAsUtf8() {
    std::string out;
    std::size_t mark = 0;
    for (std::size_t i = 0; i < tokenSize && tokenText[i] != 0; ++i) {
        while (mark < markedCount && markedChars[mark].at < i) ++mark;
        if (mark < markedCount && markedChars[mark].at == i) appendUtf8(out, glyphCharacter(markedChars[mark].code));
        else out += cp437ToUtf8(std::string_view(tokenText + i, 1));
    }
    return out;
}

void readSourcesAsUtf8(bool on) {
    utf8Sources = on;
}

void startReader(const char *name) {
    printText("\n");
    clearToken();
    raiseOpenFileLimit();
    pushSource(name);
}

void pushSource(const char *name) {
    if (depth >= includeDepthLimit) fatal(diagNoMemory);
    auto *frame = new (std::nothrow) SourceFrame{};
    if (!frame) fatal(diagNoMemory);
    std::size_t length = std::strlen(name);
    if (length > nameLimit) length = nameLimit;
    std::memcpy(frame->name, name, length);
    frame->name[length] = 0;
    frame->readSize = smallestRead;
    frame->bytes = new (std::nothrow) unsigned char[smallestRead + wideScan];
    if (!frame->bytes) {
        delete frame;
        fatal(diagNoMemory);
    }
    if (top) {
        frame->file = openIncluded(*frame, *top);
    } else {
        frame->path = frame->name;
        frame->file = openPath(frame->path);
    }
    if (!frame->file) {
        std::string shown = frame->name;  // the message needs it after the frame is gone
        releaseFrame(frame);
        cannotOpen(shown.c_str());
    }
    if (!rememberIdentity(frame->file)) {
        releaseFrame(frame);
        fatal(diagNoMemory);
    }
    if (top) top->suspended = state;
    startFrame(frame);
}

void popSource() {
    SourceFrame *done = top;
    top = done->next;
    releaseFrame(done);
    --depth;
    if (top) {
        state = top->suspended;
    } else {
        state.next = state.end = nullptr;
        state.lookahead = endOfFile;
    }
}

bool sourceOpen() {
    return top != nullptr;
}

const char *currentFileName() {
    return top ? top->name : "";
}

bool readAsSource(const char *path) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    for (const SourceIdentity *known = identities; known; known = known->next)
        if (known->device == info.st_dev && known->inode == info.st_ino) return true;
    return false;
}

void resetReader() {
    while (top) {
        SourceFrame *below = top->next;
        releaseFrame(top);
        top = below;
    }
    depth = 0;
    forgetIdentities();
    utf8Sources = false;
    state = {endOfFile, 1, 0, nullptr, nullptr, false};
    clearToken();
}

std::string findInSearchFolders(const char *name) {
    std::string found;
    if (name[0] == '/' || name[0] == 0) return found;
    forEachSearchFolder(name, [&](const std::string &candidate) {
        if (access(candidate.c_str(), F_OK) != 0) return false;
        found = candidate;
        return true;
    });
    return found;
}

}  // namespace vikoran::zedrapin
