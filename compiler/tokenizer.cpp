#include "compiler/tokenizer.h"

#include <cstdint>
#include <string_view>

#include "compiler/sourceReader.h"

namespace vikoran::zedrapin {

namespace {

constexpr bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isOctalDigit(int c) { return c >= '0' && c <= '7'; }
bool isHexDigit(int c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
constexpr bool isWordChar(int c) { return isLetter(c) || isDigit(c) || c == '_'; }

// Runs of characters that need no decision of their own, taken in one step.
constexpr RunStops wordRun = runStops([](int c) { return !isWordChar(c); });
constexpr RunStops stringRun = listedStops("\"\\\t?");
constexpr RunStops lineCommentRun = listedStops("");
constexpr RunStops blockCommentRun = listedStops("*");

int hexValue(int c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Reads digits of one base while they come and maxDigits allows (0: no
// limit). A value above 255 is diagnostic 5 with the lookahead still on the
// digit that made it too big.
template <int base, bool (*isBaseDigit)(int)>
int readDigits(int maxDigits) {
    int value = 0;
    int count = 0;
    while (isBaseDigit(reader.lookahead) && (maxDigits == 0 || count < maxDigits)) {
        value = value * base + hexValue(reader.lookahead);
        if (value > 255) fatal(diagAbove255);
        readChar();
        ++count;
    }
    return value;
}

int readDecimal(int maxDigits) { return readDigits<10, isDigit>(maxDigits); }
int readOctal(int maxDigits) { return readDigits<8, isOctalDigit>(maxDigits); }
int readHex(int maxDigits) { return readDigits<16, isHexDigit>(maxDigits); }

int simpleEscape(int c) {
    switch (c) {
    case '"': return 34;
    case '\'': return 39;
    case '?': return 63;
    case '\\': return 92;
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return -1;
    }
}

// The lookahead is the backslash; leaves it on the first character after
// the sequence.
int readEscape() {
    readChar();
    int simple = simpleEscape(reader.lookahead);
    if (simple >= 0) {
        readChar();
        return simple;
    }
    if (reader.lookahead == '0') {
        readChar();
        if (!isOctalDigit(reader.lookahead)) fatal(diagOctalDigit);
        return readOctal(3);
    }
    if (reader.lookahead == 'x' || reader.lookahead == 'X') {
        readChar();
        if (!isHexDigit(reader.lookahead)) fatal(diagHexDigit);
        return readHex(2);
    }
    if (reader.lookahead >= '1' && reader.lookahead <= '9') return readDecimal(3);
    fatal(diagAbove255);
}

void upperCaseToken() {
    for (std::size_t i = 0; i < tokenSize; ++i)
        if (tokenText[i] >= 'a' && tokenText[i] <= 'z') tokenText[i] = static_cast<char>(tokenText[i] - 'a' + 'A');
}

void readWord() {
    clearToken();
    appendChar(reader.lookahead);
    do {
        storeRun(wordRun);
        storeChar();
    } while (isWordChar(reader.lookahead));
    if (reader.lookahead != endOfFile) dropLastChar();
    upperCaseToken();
}

bool endsLiteralBadly(int c) {
    return c == endOfFile || c == '\t' || c == '\n' || c == '\r' || c == '?';
}

// One string literal, or several joined when only blanks stand between them.
void readString() {
    clearToken();
    storeChar();
    for (;;) {
        if (reader.lookahead == '"') {
            dropLastChar();
            skipBlanks();
            if (reader.lookahead != '"') return;
            storeChar();
        } else if (endsLiteralBadly(reader.lookahead)) {
            fatal(diagOpenString);
        } else if (reader.lookahead == '\\') {
            setLastChar(readEscape());
            if (reader.lookahead != endOfFile) appendChar(reader.lookahead);
        } else {
            storeRun(stringRun);
            storeChar();
        }
    }
}

int readCharConstant() {
    readChar();
    int value;
    if (reader.lookahead == '\\') {
        value = readEscape();
    } else {
        value = reader.lookahead;
        if (isUtf8Char(value)) value = static_cast<int>(glyphCodeOfChar(value));
        readChar();
    }
    if (reader.lookahead != '\'') fatal(diagApostrophe);
    readChar();
    return value;
}

void readLineComment() {
    clearToken();
    storeChar();
    while (reader.lookahead != '\n' && reader.lookahead != endOfFile) {
        storeRun(lineCommentRun);
        storeChar();
    }
    if (reader.lookahead == '\n') dropLastChar();
    readChar();
}

// Gives false when the comment ran into the end of the file: it has no text.
bool readBlockComment() {
    clearToken();
    storeChar();
    for (;;) {
        if (reader.lookahead == '*') {
            storeChar();
            if (reader.lookahead == endOfFile) break;
            if (reader.lookahead == '/') {
                dropLastChar();
                dropLastChar();
                readChar();
                return true;
            }
        } else {
            storeRun(blockCommentRun);
            storeChar();
            if (reader.lookahead == endOfFile) break;
        }
    }
    clearToken();
    return false;
}

Token readComment() {
    readChar();
    bool hasText = true;
    if (reader.lookahead == '*') hasText = readBlockComment();
    else if (reader.lookahead == '/') readLineComment();
    else fatal(diagComment);
    return {TokComment, tokenLength(), hasText ? tokenText : nullptr};
}

int readNumber() {
    if (reader.lookahead != '0') return readDecimal(0);
    readChar();
    if (reader.lookahead == 'x' || reader.lookahead == 'X') {
        readChar();
        return readHex(0);
    }
    return readOctal(0);
}

// The keywords, each at its value: the sections' names, then the words
// of the other statements.
struct Keywords {
    std::string_view word[noKeyword];
};
constexpr Keywords keywords = [] {
    Keywords table{};
    for (int i = 0; i < sectionCount; ++i) table.word[i] = sectionLayout[i].name;
    table.word[keywordInclude] = "INCLUDE";
    table.word[keywordDefine] = "DEFINE";
    table.word[keywordSpacing] = "SPACING";
    return table;
}();

// Whether a word is this keyword. Most keywords of a length differ in
// their last letter: a look at it spares most of the compares.
bool isKeyword(std::string_view word, std::string_view keyword) {
    return word.size() == keyword.size() && word.back() == keyword.back() && word == keyword;
}

// The value of the word in the token buffer, which is in capitals.
std::uint16_t tokenKeyword() {
    std::string_view word(tokenText, tokenSize);
    std::uint16_t keyword = 0;
    while (keyword < noKeyword && !isKeyword(word, keywords.word[keyword])) ++keyword;
    return keyword;
}

}  // namespace

Token nextToken() {
    while (isBlank(reader.lookahead)) readChar();
    int c = reader.lookahead;
    if (c == endOfFile) return {TokEnd, 0, nullptr};
    if (c == '"') {
        readString();
        return {TokString, tokenLength(), tokenText};
    }
    if (c == '\'') return {TokNumber, static_cast<std::uint32_t>(readCharConstant()), nullptr};
    if (c == '/') return readComment();
    if (isLetter(c)) {
        readWord();
        return {TokWord, tokenKeyword(), tokenText};
    }
    if (isDigit(c)) return {TokNumber, static_cast<std::uint32_t>(readNumber()), nullptr};
    fatal(diagSyntax);
}

}  // namespace vikoran::zedrapin
