#include "sourceReader.h"

#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "consoleText.h"

SourceOpener sourceOpener = nullptr;

namespace readerInternals {
ReaderState state = {endOfFile, 1, 0, {nullptr, nullptr}};
}  // namespace readerInternals

char tokenText[tokenLimit + 2];
std::size_t tokenSize = 0;

namespace {

using readerInternals::state;
InputWindow &input = state.input;

// The open file and its read window. Reads start small after every open,
// since an include often reads only a few bytes before the file is
// suspended again, and grow to large blocks for long files.
constexpr std::size_t smallestRead = 4096;
constexpr std::size_t largestRead = 1 << 16;
unsigned char inputBytes[largestRead + wideScan];
std::FILE *openFile = nullptr;
std::int64_t windowOffset = 0;   // file offset of inputBytes[0]
std::size_t readSize = smallestRead;
bool inputEnded = false;
std::int64_t endOffset = 0;      // where the file ended: its length or its byte 26

SourceFrame *top = nullptr;
int depth = 0;

std::int64_t consumedOffset() {
    return windowOffset + (input.next - inputBytes);
}

void restartWindow(std::int64_t offset) {
    input.next = input.end = inputBytes;
    windowOffset = offset;
    readSize = smallestRead;
    inputEnded = false;
    endOffset = 0;
}

void openByName(const char *name) {
    openFile = sourceOpener ? sourceOpener(name) : std::fopen(name, "rb");
    if (!openFile) cannotOpen(name);
    std::setvbuf(openFile, nullptr, _IONBF, 0);
    restartWindow(0);
}

void closeOpenFile() {
    if (openFile) std::fclose(openFile);
    openFile = nullptr;
    restartWindow(0);
    inputEnded = true;
}

// Records where the lookahead lies, so that reopening reads it again with
// the same line and column.
void suspendTop() {
    if (state.lookahead == endOfFile) {
        top->offset = endOffset;
        top->line = state.line;
        top->column = state.column - 1;
    } else if (state.lookahead == '\n') {
        top->offset = consumedOffset() - 1;
        top->line = state.line - 1;
        top->column = state.column;
    } else {
        top->offset = consumedOffset() - 1;
        top->line = state.line;
        top->column = state.column - 1;
    }
    closeOpenFile();
}

void resumeTop() {
    openByName(top->name);
    state.line = top->line;
    state.column = top->column;
    if (std::fseek(openFile, top->offset, SEEK_SET) != 0) cannotOpen(top->name);
    restartWindow(top->offset);
    readChar();
}

}  // namespace

namespace readerInternals {

int refillInput() {
    if (inputEnded || !openFile) return endOfFile;
    windowOffset = consumedOffset();
    std::size_t got = std::fread(inputBytes, 1, readSize, openFile);
    if (readSize < largestRead) readSize *= 2;
    input.next = inputBytes;
    input.end = inputBytes + got;
    if (got == 0) {
        if (std::ferror(openFile)) cannotOpen(top->name);
        inputEnded = true;
        endOffset = windowOffset;
        return endOfFile;
    }
    return *input.next++;
}

// A byte 26 was just taken: the file ends there, and nothing behind it is read.
int endInput() {
    endOffset = consumedOffset() - 1;
    input.next = input.end;
    inputEnded = true;
    return endOfFile;
}

}  // namespace readerInternals

namespace {

// The first stop in [p, end), or end. Searches whole blocks, also behind
// end, and ignores what it finds there.
const unsigned char *findListedStop(const RunStops &set, const unsigned char *p, const unsigned char *end) {
#if defined(__SSE2__)
    const __m128i control = _mm_set1_epi8(26);
    __m128i wanted[listedLimit];
    for (int i = 0; i < listedLimit; ++i)
        wanted[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(set.listedBytes[i]));
    for (; p < end; p += wideScan) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hits = _mm_cmpeq_epi8(_mm_min_epu8(block, control), block);
        for (int i = 0; i < listedLimit; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, wanted[i]));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (end - p < static_cast<std::ptrdiff_t>(wideScan)) mask &= (1u << (end - p)) - 1;
        for (; mask != 0; mask &= mask - 1) {
            const unsigned char *candidate = p + __builtin_ctz(mask);
            if (set.stops[*candidate]) return candidate;
        }
    }
    return end;
#else
    while (p < end && !set.stops[*p]) ++p;
    return p;
#endif
}

// How many of the bytes already read lie after the lookahead and before
// the first stop, at most limit of them.
std::size_t runLength(const RunStops &set, std::size_t limit) {
    const unsigned char *p = input.next;
    const unsigned char *end = static_cast<std::size_t>(input.end - p) > limit ? p + limit : input.end;
    if (set.listed) p = findListedStop(set, p, end);
    else
        while (p < end && !set.stops[*p]) ++p;
    return static_cast<std::size_t>(p - input.next);
}

// Moves the lookahead over a run of n characters of the current line.
void takeRun(std::size_t n) {
    input.next += n;
    state.column += n;
    state.lookahead = input.next[-1];
}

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

}  // namespace

void skipRun(const RunStops &set) {
    std::size_t n = runLength(set, static_cast<std::size_t>(-1));
    if (n > 0) takeRun(n);
}

void storeRun(const RunStops &set) {
    std::size_t room = tokenSize <= tokenLimit ? tokenLimit + 1 - tokenSize : 0;
    std::size_t n = runLength(set, room);
    if (n == 0) return;
    std::memcpy(tokenText + tokenSize, input.next, n);
    tokenSize += n;
    tokenText[tokenSize] = 0;
    takeRun(n);
}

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

// Each column takes the lookahead, and with it the run of ordinary
// characters behind it as far as the width goes, in one step.
void readPictureRow(std::uint8_t *columns, std::size_t width, std::uint8_t bit) {
    static constexpr RunStops rowRun = listedStops(std::string_view("", 1));
    std::size_t c = 0;
    while (c < width && state.lookahead != 0 && state.lookahead != '\n' && state.lookahead != endOfFile) {
        std::size_t run = runLength(rowRun, width - c - 1);
        const unsigned char *next = input.next;  // local copies: the pixel writes might alias them
        markPixel(columns, bit, c, state.lookahead);
        for (std::size_t i = 0; i < run; ++i) markPixel(columns, bit, c + 1 + i, next[i]);
        c += run + 1;
        if (run > 0) takeRun(run);
        readChar();
    }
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

void startReader(const char *name) {
    printText("\n");
    clearToken();
    pushSource(name);
}

void pushSource(const char *name) {
    if (depth >= includeDepthLimit) fatal(diagNoMemory);
    if (top) suspendTop();
    SourceFrame *frame = new (std::nothrow) SourceFrame;
    if (!frame) fatal(diagNoMemory);
    frame->next = top;
    frame->offset = 0;
    frame->line = 1;
    frame->column = 0;
    std::size_t length = std::strlen(name);
    if (length > nameLimit) length = nameLimit;
    std::memcpy(frame->name, name, length);
    frame->name[length] = 0;
    top = frame;
    ++depth;
    openByName(frame->name);
    state.line = 1;
    state.column = 0;
    readChar();
}

void popSource() {
    closeOpenFile();
    SourceFrame *done = top;
    top = done->next;
    delete done;
    --depth;
    if (!top) {
        state.lookahead = endOfFile;
        return;
    }
    resumeTop();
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

void resetReader() {
    if (openFile) std::fclose(openFile);
    openFile = nullptr;
    while (top) {
        SourceFrame *below = top->next;
        delete top;
        top = below;
    }
    depth = 0;
    restartWindow(0);
    inputEnded = true;
    state.lookahead = endOfFile;
    state.line = 1;
    state.column = 0;
    clearToken();
}
