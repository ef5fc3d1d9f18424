// The source reader: one character of lookahead over DOS text files, line and
// column counting, the include stack (one open file at a time), the token
// buffer the tokenizer fills, and fatal, through which every source error
// ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

constexpr int endOfFile = -1;

// Diagnostic numbers; the number is also the exit status.
enum Diagnostic {
    diagOk = 0,
    diagBufferOverflow = 1,
    diagOpenString = 2,
    diagHexDigit = 3,
    diagOctalDigit = 4,
    diagAbove255 = 5,
    diagApostrophe = 6,
    diagNoMemory = 7,
    diagComment = 8,
    diagSyntax = 9,
    diagExpectString = 10,
    diagExpectCode = 11,
    diagExpectHash = 12,
    diagExpectNumber = 13,
};

constexpr int exitFailure = 255;           // every failure that is not a diagnostic
constexpr std::size_t tokenLimit = 1000;   // adding to a buffer that holds more is diagnostic 1
constexpr std::size_t nameLimit = 80;      // longer file names are cut
constexpr int includeDepthLimit = 1000;    // files on the include stack, the main file included

// Ends the run with an exit status. Thrown, so that tests and the fuzzer can
// end a run without ending the process; the program catches it at the top.
struct RunEnd {
    int status;
};
[[noreturn]] void endRun(int status);

// Reports a file that cannot be opened, on standard output, and ends the run
// with exitFailure.
[[noreturn]] void cannotOpen(const char *name);

// Prints the diagnostic with file, line and column on the error stream and
// ends the run with its number.
[[noreturn]] void fatal(int diagnostic);

// Text of a diagnostic number in code page 437.
const char *diagnosticText(int diagnostic);

// One entry of the include stack. Line and column are wider than a DOS
// program's 16 bits so that big sources get exact positions.
struct SourceFrame {
    SourceFrame *next;
    char name[nameLimit + 1];
    std::int64_t offset;   // while suspended: where the lookahead lies in the file as stored
    std::uint64_t line;    // while suspended: line before that character is read again
    std::uint64_t column;  // while suspended: column before that character is read again
};

// Opens a source file for reading; null means it cannot be opened. Tests and
// the fuzzer put their own files in place of the file system.
using SourceOpener = std::FILE *(*)(const char *name);
extern SourceOpener sourceOpener;

// Reader state.
extern int lookahead;
extern std::uint64_t line;
extern std::uint64_t column;

// The bytes of the open file not yet read; refillInput reads on when it runs dry.
// The buffer they lie in goes on for wideScan bytes behind them, so that a
// search may load whole blocks.
struct InputWindow {
    const unsigned char *next;
    const unsigned char *end;
};
extern InputWindow input;
int refillInput();
int endInput();

// Moves the lookahead on by one character under the DOS text rules:
// carriage returns are dropped, byte 26 ends the file.
inline int readChar() {
    int c;
    do {
        c = input.next < input.end ? *input.next++ : refillInput();
    } while (c == '\r');
    if (c == 26) c = endInput();
    if (c == '\n') {
        ++line;
        column = 0;
    } else {
        ++column;
    }
    lookahead = c;
    return c;
}

inline bool isBlank(int c) { return c == ' ' || (c >= 9 && c <= 13); }

// The characters that end a run for storeRun and skipRun. Line feed,
// carriage return and byte 26 always do: they need readChar's own rules.
// When the other stops are a few printable bytes, long runs are searched
// many bytes at a time for them and for control characters, and the table
// then tells which of those found really stop the run.
constexpr int listedLimit = 3;
struct RunStops {
    bool stops[256];
    bool listed;                             // the stops are bytes below 27 and the listed ones
    unsigned char listedBytes[listedLimit][16];  // each byte repeated; unused rows hold 0
};
template <typename Predicate>
constexpr RunStops runStops(Predicate stopsRun) {
    RunStops set{};
    for (int c = 0; c < 256; ++c) set.stops[c] = c == '\n' || c == '\r' || c == 26 || stopsRun(c);
    return set;
}
// The three bytes above and those of more stop the run; at most listedLimit
// of those are 27 or above.
constexpr RunStops listedStops(std::string_view more) {
    RunStops set = runStops([more](int c) {
        for (char m : more)
            if (static_cast<unsigned char>(m) == c) return true;
        return false;
    });
    set.listed = true;
    int rows = 0;
    for (char m : more)
        if (static_cast<unsigned char>(m) >= 27)
            for (unsigned char &b : set.listedBytes[rows++]) b = static_cast<unsigned char>(m);
    return set;
}

constexpr std::size_t wideScan = 16;  // bytes a search of listed stops takes in one step
const unsigned char *findListedStop(const RunStops &set, const unsigned char *p, const unsigned char *end);

// How many of the bytes already read lie after the lookahead and before
// the first stop, at most limit of them.
inline std::size_t runLength(const RunStops &set, std::size_t limit) {
    const unsigned char *p = input.next;
    const unsigned char *end = static_cast<std::size_t>(input.end - p) > limit ? p + limit : input.end;
    if (set.listed) p = findListedStop(set, p, end);
    else
        while (p < end && !set.stops[*p]) ++p;
    return static_cast<std::size_t>(p - input.next);
}

// Moves the lookahead over a run of n characters of the current line.
inline void takeRun(std::size_t n) {
    input.next += n;
    column += n;
    lookahead = input.next[-1];
}

// As many readChar calls as there are characters in the run that follows
// the lookahead: the last of them becomes the lookahead.
inline void skipRun(const RunStops &set) {
    std::size_t n = runLength(set, static_cast<std::size_t>(-1));
    if (n > 0) takeRun(n);
}

void skipBlanks();
void skipLine();

// The token buffer: at most 1001 characters and a terminating 0.
extern char tokenText[tokenLimit + 2];
extern std::size_t tokenSize;

[[noreturn]] void tokenOverflow();

inline void clearToken() {
    tokenSize = 0;
    tokenText[0] = 0;
}

inline void appendChar(int c) {
    if (tokenSize > tokenLimit) tokenOverflow();
    tokenText[tokenSize++] = static_cast<char>(c);
    tokenText[tokenSize] = 0;
}

inline void storeChar() {
    if (tokenSize > tokenLimit) tokenOverflow();
    readChar();
    if (lookahead != endOfFile) tokenText[tokenSize++] = static_cast<char>(lookahead);
    tokenText[tokenSize] = 0;
}

// As many storeChar calls as there are characters in the run that follows
// the lookahead; stops short of the buffer's limit, whose rule storeChar
// then applies.
inline void storeRun(const RunStops &set) {
    std::size_t room = tokenSize <= tokenLimit ? tokenLimit + 1 - tokenSize : 0;
    std::size_t n = runLength(set, room);
    if (n == 0) return;
    std::memcpy(tokenText + tokenSize, input.next, n);
    tokenSize += n;
    tokenText[tokenSize] = 0;
    takeRun(n);
}

inline void dropLastChar() {
    if (tokenSize > 0) --tokenSize;
    tokenText[tokenSize] = 0;
}

inline void setLastChar(int c) {
    if (tokenSize > 0) tokenText[tokenSize - 1] = static_cast<char>(c);
}

inline std::uint16_t tokenLength() { return static_cast<std::uint16_t>(tokenSize); }

void startReader(const char *name);
void pushSource(const char *name);
void popSource();
bool sourceOpen();
const char *currentFileName();
int includeDepth();

// Closes the open file and releases the include stack: the state before
// startReader. Called at the start and the end of every run.
void resetReader();
