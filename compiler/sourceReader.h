// The source reader: one character of lookahead over DOS text files (or
// UTF-8 ones, each character turned into its glyph code), line and
// column counting, the include stack, the search for included files, and
// the token buffer the tokenizer fills. Every source error ends the run
// through fatal (diagnostics.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/diagnostics.h"
#include "compiler/zedrapin.h"

namespace vikoran::zedrapin {

constexpr int endOfFile = -1;
constexpr std::size_t tokenLimit = 1000;   // adding to a buffer that holds more is diagnostic 1
constexpr int includeDepthLimit = 1000;    // files on the include stack, the main file included

// A character of a UTF-8 file that took several bytes is its glyph code
// (cp437.h) with this mark: whatever its code, no rule for a byte (blank,
// line end, quote, the end of the file) ever applies to it.
constexpr int utf8Mark = 1 << 24;
inline bool isUtf8Char(int c) { return c >= utf8Mark; }
inline char32_t glyphCodeOfChar(int c) { return static_cast<char32_t>(c & (utf8Mark - 1)); }

// Opens a source file for reading; null means it cannot be opened. Tests and
// the fuzzer put their own files in place of the file system.
using SourceOpener = std::FILE *(*)(const char *name);
extern SourceOpener sourceOpener;

// Bytes a search for the end of a run takes in one step. The buffer of a
// file's bytes goes on for so many behind them, so that a step may load
// whole blocks.
constexpr std::size_t wideScan = 16;

// The reader's state, one for the run. Only the reader's operations change
// it; the other parts look at the lookahead and its position through reader.
// Line and column are wider than a DOS program's 16 bits so that big
// sources get exact positions.
struct ReaderState {
    int lookahead;              // the current character, 0 to 255, a marked UTF-8 character, or endOfFile
    std::uint64_t line;         // position of the lookahead in the current file
    std::uint64_t column;
    const unsigned char *next;  // the bytes of the current file read and not yet taken
    const unsigned char *end;
    bool utf8;                  // the current file is read as UTF-8
};

namespace readerInternals {
extern ReaderState state;
int readCharByRules();

// The bytes readChar takes as they come: all below 128 but carriage
// return and byte 26.
constexpr bool isPlainByte(int c) { return c < 0x80 && c != '\r' && c != 26; }

// Makes c the lookahead, counting it in the line and column.
inline int takeCharacter(int c) {
    if (c == '\n') {
        ++state.line;
        state.column = 0;
    } else {
        ++state.column;
    }
    state.lookahead = c;
    return c;
}
}  // namespace readerInternals

inline constexpr const ReaderState &reader = readerInternals::state;

// Moves the lookahead on by one character under the DOS text rules:
// carriage returns are dropped, byte 26 ends the file. In a UTF-8 file a
// character of several bytes is one character, its marked glyph code.
inline int readChar() {
    using readerInternals::state;
    if (state.next < state.end && readerInternals::isPlainByte(*state.next))
        return readerInternals::takeCharacter(*state.next++);
    return readerInternals::readCharByRules();
}

inline bool isBlank(int c) { return c == ' ' || (c >= 9 && c <= 13); }

// The characters that end a run of storeRun or skipRun: those the caller
// names, and always line feed and the bytes that are not plain, which need
// readChar's own rules. A set of listedStops names only control codes and
// at most listedLimit other bytes: its runs are searched wideScan bytes at
// a time for those and for the control codes and bytes from 128 on, and the
// table then tells which of the bytes found really stop the run.
constexpr int listedLimit = 3;
struct RunStops {
    bool stops[256];
    bool listed;
    int listedCount;
    unsigned char listedBytes[listedLimit];  // the named bytes from 27 on
};
template <typename Predicate>
constexpr RunStops runStops(Predicate stopsRun) {
    RunStops set{};
    for (int c = 0; c < 256; ++c) set.stops[c] = c == '\n' || !readerInternals::isPlainByte(c) || stopsRun(c);
    return set;
}
constexpr RunStops listedStops(std::string_view named) {
    RunStops set = runStops([named](int c) { return named.find(static_cast<char>(c)) != std::string_view::npos; });
    set.listed = true;
    for (char c : named)
        if (static_cast<unsigned char>(c) >= 27) set.listedBytes[set.listedCount++] = static_cast<unsigned char>(c);
    return set;
}

// The reader's own steps over runs, inline so that each caller's set of
// stops is known where it is searched.
namespace readerInternals {

const unsigned char *findListedStop(const RunStops &set, const unsigned char *p, const unsigned char *end);

// How many of the bytes already read lie after the lookahead and before
// the first stop, at most limit of them.
inline std::size_t runLength(const RunStops &set, std::size_t limit) {
    const unsigned char *start = state.next, *p = start;
    const unsigned char *end = static_cast<std::size_t>(state.end - p) > limit ? p + limit : state.end;
    if (set.listed) p = findListedStop(set, p, end);
    else
        while (p < end && !set.stops[*p]) ++p;
    return static_cast<std::size_t>(p - start);
}

// Moves the lookahead over a run of n characters of the current line.
inline void takeRun(std::size_t n) {
    state.next += n;
    state.column += n;
    state.lookahead = state.next[-1];
}

}  // namespace readerInternals

// As many readChar calls as there are characters in the run that follows
// the lookahead: the last of them becomes the lookahead.
inline void skipRun(const RunStops &set) {
    std::size_t n = readerInternals::runLength(set, static_cast<std::size_t>(-1));
    if (n > 0) readerInternals::takeRun(n);
}

// Moves the lookahead over the run of "#" that begins with it, at most
// limit of them, and gives how many it passed.
std::size_t skipHashRun(std::size_t limit);

// Reads one row line of a glyph picture from the lookahead on: one column
// for each character, at most width of them, up to a code 0, a line end or
// the end of the file; sets bit in the column byte of each character that
// is not dark (space, tab, vertical tab and form feed are). Then, as
// skipLine, moves the lookahead to the first character of the next line.
void readPictureRow(std::uint8_t *columns, std::size_t width, std::uint8_t bit);

void skipBlanks();
void skipLine();

// The token buffer: at most 1001 characters and a terminating 0. Each
// character is one byte, its code; a UTF-8 character that is a glyph of its
// own, or a graphic of the codes 1 to 31 and 127, is also listed in
// markedChars with its glyph code (the byte of a glyph of its own is only a
// stand-in, never 0).
extern char tokenText[tokenLimit + 2];
extern std::size_t tokenSize;

struct MarkedChar {
    std::size_t at;   // its place in the token buffer
    char32_t code;    // its glyph code
};
extern MarkedChar markedChars[tokenLimit + 2];  // in the order of their places
extern std::size_t markedCount;

constexpr char ownGlyphStandIn = '\xFF';

[[noreturn]] void tokenOverflow();
void putUtf8Char(int c);

inline void clearToken() {
    tokenSize = 0;
    tokenText[0] = 0;
    markedCount = 0;
}

// Puts a character at the end of the buffer, whose room was checked.
inline void putChar(int c) {
    if (isUtf8Char(c)) putUtf8Char(c);
    else tokenText[tokenSize++] = static_cast<char>(c);
}

inline void appendChar(int c) {
    if (tokenSize > tokenLimit) tokenOverflow();
    putChar(c);
    tokenText[tokenSize] = 0;
}

inline void storeChar() {
    if (tokenSize > tokenLimit) tokenOverflow();
    int c = readChar();
    if (c != endOfFile) putChar(c);
    tokenText[tokenSize] = 0;
}

// The token's text (up to its first code 0) as the UTF-8 the user typed:
// codes from 128 on as their characters, marked characters as themselves.
std::string tokenAsUtf8();

// As many storeChar calls as there are characters in the run that follows
// the lookahead; stops short of the buffer's limit, whose rule storeChar
// then applies.
inline void storeRun(const RunStops &set) {
    std::size_t room = tokenSize <= tokenLimit ? tokenLimit + 1 - tokenSize : 0;
    std::size_t n = readerInternals::runLength(set, room);
    if (n == 0) return;
    std::memcpy(tokenText + tokenSize, readerInternals::state.next, n);
    tokenSize += n;
    tokenText[tokenSize] = 0;
    readerInternals::takeRun(n);
}

inline void forgetMarkAt(std::size_t at) {
    if (markedCount > 0 && markedChars[markedCount - 1].at == at) --markedCount;
}

inline void dropLastChar() {
    if (tokenSize > 0) forgetMarkAt(--tokenSize);
    tokenText[tokenSize] = 0;
}

inline void setLastChar(int c) {
    if (tokenSize == 0) return;
    forgetMarkAt(tokenSize - 1);
    tokenText[tokenSize - 1] = static_cast<char>(c);
}

inline std::uint16_t tokenLength() { return static_cast<std::uint16_t>(tokenSize); }

// Every source file is read as UTF-8, not only those that begin with its
// byte order mark. Set before startReader.
void readSourcesAsUtf8(bool on);

void startReader(const char *name);
// Suspends the current file, if one is open, and makes the named file the
// current one. A suspended file stays open and goes on where it stopped.
// An included name that cannot be opened as written is looked for in the
// folder of the including file, in the folders of ZEDRAPIN_PATH, and in the
// installed data folder beside the program.
void pushSource(const char *name);
void popSource();
bool sourceOpen();
const char *currentFileName();

// Whether the file at this path is one of the files read as a source in
// this run (the same file, by device and inode, whatever the path).
bool readAsSource(const char *path);

// Closes the open files and releases the include stack: the state before
// startReader. Called at the start and the end of every run.
void resetReader();

}  // namespace vikoran::zedrapin
