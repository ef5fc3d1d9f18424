#include "sourceReader.h"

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

#include "consoleText.h"
#include "cp437.h"
#include "utf8.h"

SourceOpener sourceOpener = nullptr;

namespace readerInternals {
ReaderState state = {endOfFile, 1, 0, {nullptr, nullptr}, false};
}  // namespace readerInternals

char tokenText[tokenLimit + 2];
std::size_t tokenSize = 0;
MarkedChar markedChars[tokenLimit + 2];
std::size_t markedCount = 0;

namespace {

using readerInternals::state;
using readerInternals::runLength;
using readerInternals::takeRun;
constexpr InputWindow &input = state.input;

// Reads start small after every open, since an included font is often
// short, and grow to large blocks for long files.
constexpr std::size_t smallestRead = 4096;
constexpr std::size_t largestRead = 1 << 16;

// One entry of the include stack. A suspended file stays open, with its
// unread bytes in its own buffer, so that a pipe or a file replaced on disk
// is read exactly once; the reader's position is kept here meanwhile.
struct SourceFrame {
    SourceFrame *next;
    char name[nameLimit + 1];  // as given, cut to nameLimit: for messages
    std::string path;          // where it was found: the folder for its own includes
    std::FILE *file;
    unsigned char *bytes;      // readSize + wideScan bytes
    std::size_t readSize;
    bool ended;                // the file has ended: nothing more is read from it
    bool failed;               // the read that ended it failed
    bool utf8;
    InputWindow window;        // while suspended
    int lookahead;             // while suspended
    std::uint64_t line;
    std::uint64_t column;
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

// A file that begins with the UTF-8 byte order mark is read as UTF-8; the
// mark itself is no character.
void takeByteOrderMark() {
    static const unsigned char mark[3] = {0xEF, 0xBB, 0xBF};
    if (readerInternals::refillInput() == endOfFile) return;
    --input.next;  // refillInput took the first byte
    if (input.end - input.next >= 3 && std::memcmp(input.next, mark, 3) == 0) {
        input.next += 3;
        state.utf8 = true;
    }
}

// Makes the frame of a file just opened the current one; the lookahead is
// its first character.
void startFrame(SourceFrame *frame) {
    frame->next = top;
    top = frame;
    ++depth;
    input.next = input.end = frame->bytes;
    state.utf8 = utf8Sources;
    state.line = 1;
    state.column = 0;
    takeByteOrderMark();
    readChar();
}

}  // namespace

namespace readerInternals {

int refillInput() {
    if (!top || top->ended) {
        if (top && top->failed) cannotOpen(top->name);
        return endOfFile;
    }
    if (top->readSize < largestRead && input.end == top->bytes + top->readSize) {
        // the last read filled the buffer: a long file, read on in larger blocks
        delete[] top->bytes;
        top->bytes = nullptr;
        top->readSize *= 2;
        top->bytes = newBuffer(top->readSize);
    }
    std::size_t got = std::fread(top->bytes, 1, top->readSize, top->file);
    input.next = top->bytes;
    input.end = top->bytes + got;
    // A short read is the end: a terminal's end of file (one Ctrl-D) is a
    // read of no bytes, and stdio would wait for more behind it.
    if (got < top->readSize) {
        top->ended = true;
        top->failed = std::ferror(top->file) != 0;
    }
    if (got == 0) {
        if (top->failed) cannotOpen(top->name);
        return endOfFile;
    }
    return *input.next++;
}

namespace {

// The next byte under the DOS text rules: carriage returns dropped, byte 26
// the end of the input.
inline int nextByte() {
    int c;
    do {
        c = state.input.next < state.input.end ? *state.input.next++ : refillInput();
    } while (c == '\r');
    if (c == 26) c = endInput();
    return c;
}

}  // namespace

// readChar for any byte: a carriage return, byte 26, a byte from 128 on,
// or one still to be read.
int readCharByRules() {
    int c = nextByte();
    if (c >= 0x80 && state.utf8) c = utf8Character(c);
    if (c == '\n') {
        ++state.line;
        state.column = 0;
    } else {
        ++state.column;
    }
    state.lookahead = c;
    return c;
}

// A byte 26 was just taken: the file ends there, and nothing behind it is read.
int endInput() {
    input.next = input.end;
    if (top) top->ended = true;
    return endOfFile;
}

#if defined(__SSE2__)
namespace {

// findListedStop for a set of so many listed rows: only those are compared.
template <int rows>
const unsigned char *findStopInRows(const RunStops &set, const unsigned char *p, const unsigned char *end) {
    const __m128i control = _mm_set1_epi8(26);
    __m128i wanted[rows > 0 ? rows : 1];
    for (int i = 0; i < rows; ++i)
        wanted[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(set.listedBytes[i]));
    for (; p < end; p += wideScan) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hits = _mm_cmpeq_epi8(_mm_min_epu8(block, control), block);
        for (int i = 0; i < rows; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, wanted[i]));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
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
// end, and ignores what it finds there.
const unsigned char *findListedStop(const RunStops &set, const unsigned char *p, const unsigned char *end) {
#if defined(__SSE2__)
    static_assert(listedLimit == 3);
    switch (set.listedRows) {
    case 0: return findStopInRows<0>(set, p, end);
    case 1: return findStopInRows<1>(set, p, end);
    case 2: return findStopInRows<2>(set, p, end);
    default: return findStopInRows<3>(set, p, end);
    }
#else
    while (p < end && !set.stops[*p]) ++p;
    return p;
#endif
}

namespace {

[[noreturn]] void badCharacter(int diagnostic) {
    ++state.column;  // the position of the character that is wrong
    fatal(diagnostic);
}

}  // namespace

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

}  // namespace readerInternals

namespace {

// A picture's dark pixels: space, tab, vertical tab, form feed. Pictures mix
// lit and dark pixels at random, so a table decides, not a branch.
constexpr bool isDarkPixel(int c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}
constexpr struct LitTable {
    std::uint8_t mask[256];
} litPixels = [] {
    LitTable table{};
    for (int c = 0; c < 256; ++c) table.mask[c] = isDarkPixel(c) ? 0 : 0xFF;
    return table;
}();

void markPixel(std::uint8_t *columns, std::uint8_t bit, std::size_t column, int c) {
    columns[column] = static_cast<std::uint8_t>(columns[column] | (bit & litPixels.mask[c]));
}

// The lookahead as a pixel: a UTF-8 character is always lit.
void markLookahead(std::uint8_t *columns, std::uint8_t bit, std::size_t column) {
    if (isUtf8Char(state.lookahead)) columns[column] = static_cast<std::uint8_t>(columns[column] | bit);
    else markPixel(columns, bit, column, state.lookahead);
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

// Each column takes the lookahead, and with it the run of ordinary
// characters behind it as far as the width goes, in one step.
[[gnu::noinline]] void readRowSlowly(std::uint8_t *columns, std::size_t width, std::uint8_t bit) {
    static constexpr RunStops rowRun = listedStops(std::string_view("", 1));
    std::size_t c = 0;
    while (c < width && state.lookahead != 0 && state.lookahead != '\n' && state.lookahead != endOfFile) {
        std::size_t run = runLength(rowRun, width - c - 1);
        const unsigned char *next = input.next;  // local copies: the pixel writes might alias them
        markLookahead(columns, bit, c);
        for (std::size_t i = 0; i < run; ++i) markPixel(columns, bit, c + 1 + i, next[i]);
        c += run + 1;
        if (run > 0) takeRun(run);
        readChar();
    }
    skipLine();
}

// The end of the lookahead's line among the bytes already read, when no
// byte before it needs readChar's own rules; otherwise null.
constexpr struct LineBytes {
    bool special[256];  // a line feed, or a byte that needs readChar's own rules
} lineBytes = [] {
    LineBytes table{};
    for (int c : {int{'\n'}, int{'\r'}, 26}) table.special[c] = true;
    return table;
}();

const unsigned char *plainLineEnd() {
    if (state.utf8) return nullptr;
    const unsigned char *p = input.next;
    while (p < input.end && !lineBytes.special[*p]) ++p;
    return p < input.end && *p == '\n' ? p : nullptr;
}

}  // namespace

namespace {

#if defined(__SSE2__)
// A row line of at most 15 characters, the line feed within the next 16
// bytes, no byte below 27 before it: the whole row in one block. Gives
// false, having changed nothing, for any other row (one with a tab, say).
bool readShortRow(std::uint8_t *columns, std::size_t width, std::uint8_t bit) {
    if (state.utf8 || state.lookahead == endOfFile || input.next == nullptr) return false;
    const unsigned char *row = input.next - 1;  // the lookahead's byte
    std::ptrdiff_t held = input.end - row;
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
    input.next = row + length + 1;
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

// A row line that lies whole in the bytes already read, with no byte that
// needs readChar's own rules: taken in one pass, the rest of the line with
// it. Gives false, having changed nothing, for any other row.
[[gnu::noinline]] bool readPlainRow(std::uint8_t *columns, std::size_t width, std::uint8_t bit) {
    const unsigned char *lineEnd = state.lookahead == endOfFile ? nullptr : plainLineEnd();
    if (!lineEnd) return false;
    const unsigned char *p = input.next;
    int c = state.lookahead;
    for (std::size_t column = 0; column < width && c != 0; ++column) {
        markPixel(columns, bit, column, c);
        if (p == lineEnd) break;
        c = *p++;
    }
    input.next = lineEnd + 1;
    ++state.line;
    state.column = 0;
    readChar();
    return true;
}

}  // namespace

// Most row lines are short and lie whole in the bytes already read.
void readPictureRow(std::uint8_t *columns, std::size_t width, std::uint8_t bit) {
    if (state.lookahead == '\n') {
        readChar();
        return;
    }
    if (!readShortRow(columns, width, bit) && !readPlainRow(columns, width, bit)) readRowSlowly(columns, width, bit);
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
    if (top) {
        top->window = input;
        top->lookahead = state.lookahead;
        top->line = state.line;
        top->column = state.column;
        top->utf8 = state.utf8;
    }
    startFrame(frame);
}

void popSource() {
    SourceFrame *done = top;
    top = done->next;
    releaseFrame(done);
    --depth;
    if (!top) {
        input.next = input.end = nullptr;
        state.lookahead = endOfFile;
        return;
    }
    input = top->window;
    state.lookahead = top->lookahead;
    state.line = top->line;
    state.column = top->column;
    state.utf8 = top->utf8;
}

bool sourceOpen() {
    return top != nullptr;
}

const char *currentFileName() {
    return top ? top->name : "";
}

int includeDepth() {
    return depth;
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
    input.next = input.end = nullptr;
    state.lookahead = endOfFile;
    state.line = 1;
    state.column = 0;
    state.utf8 = false;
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
