#include "sourceReader.h"

#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>

#include "consoleText.h"

SourceOpener sourceOpener = nullptr;

int lookahead = endOfFile;
std::uint64_t line = 1;
std::uint64_t column = 0;
InputWindow input = {nullptr, nullptr};

char tokenText[tokenLimit + 2];
std::size_t tokenSize = 0;

namespace {

// The messages, indexed by diagnostic number, in code page 437.
const char *const messages[15] = {
    "ok",
    "Zeichenbuffer \x81" "berlauf",
    "String nicht richtig beendet",
    "erwarte Hexziffer",
    "erwarte Oktalziffer",
    "Zahl gr\x94\xE1" "er 255",
    "erwarte \\ - Zeichen",
    "zu wenig Speicher vorhanden",
    "erwarte Kommentar",
    "Syntax Error",
    "erwarte String",
    "erwarte ASCII - Code",
    "erwarte # - Zeichen",
    "erwarte Zahl",
    "",
};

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
    if (lookahead == endOfFile) {
        top->offset = endOffset;
        top->line = line;
        top->column = column - 1;
    } else if (lookahead == '\n') {
        top->offset = consumedOffset() - 1;
        top->line = line - 1;
        top->column = column;
    } else {
        top->offset = consumedOffset() - 1;
        top->line = line;
        top->column = column - 1;
    }
    closeOpenFile();
}

void resumeTop() {
    openByName(top->name);
    line = top->line;
    column = top->column;
    if (std::fseek(openFile, top->offset, SEEK_SET) != 0) cannotOpen(top->name);
    restartWindow(top->offset);
    readChar();
}

}  // namespace

void endRun(int status) {
    throw RunEnd{status};
}

[[noreturn]] void cannotOpen(const char *name) {
    std::string message = "File: ";
    message += name;
    addText(message, " konnte nicht ge\x94" "ffnet werden\n");
    writeConsole(ConsoleStream::out, message);
    endRun(exitFailure);
}

const char *diagnosticText(int diagnostic) {
    if (diagnostic < 0 || diagnostic > 14) return "";
    return messages[diagnostic];
}

void fatal(int diagnostic) {
    std::string report = "File: ";
    report += currentFileName();
    report += " Ze: ";
    addNumber(report, line);
    report += "  Sp: ";
    addNumber(report, column);
    report += " -> ";
    addText(report, diagnosticText(diagnostic));
    report += '\n';
    writeConsole(ConsoleStream::err, report);
    endRun(diagnostic);
}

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

void skipBlanks() {
    do {
        readChar();
    } while (isBlank(lookahead));
}

void skipLine() {
    static constexpr RunStops restOfLine = listedStops("");
    while (lookahead != '\n' && lookahead != endOfFile) {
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
    line = 1;
    column = 0;
    readChar();
}

void popSource() {
    closeOpenFile();
    SourceFrame *done = top;
    top = done->next;
    delete done;
    --depth;
    if (!top) {
        lookahead = endOfFile;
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
    lookahead = endOfFile;
    line = 1;
    column = 0;
    clearToken();
}
