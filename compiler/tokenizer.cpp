#include "tokenizer.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "sections.h"
#include "sourceReader.h"

namespace {

constexpr const char *keywords[keywordCount] = {
    "TEXT1",   "TEXT2",   "BLOCK1A", "BLOCK1B", "BLOCK1C", "BLOCK1D",
    "BLOCK1E", "BLOCK1F", "BLOCK2A", "BLOCK2B", "BLOCK2C", "BLOCK2D",
    "BLOCK2E", "BLOCK2F", "INCLUDE", "DEFINE",  "SPACING",
};

// The statement loop takes a keyword index below sectionCount as the index
// of the section of that name.
constexpr bool keywordsNameSections() {
    for (int i = 0; i < sectionCount; ++i)
        if (std::string_view(keywords[i]) != sectionLayout[i].name) return false;
    return sectionCount == keywordInclude;
}
static_assert(keywordsNameSections());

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

// Eight bytes of the token buffer from this place on, as one number in the
// machine's own byte order, and back.
std::uint64_t tokenBytes(std::size_t at) {
    std::uint64_t bytes;
    std::memcpy(&bytes, tokenText + at, sizeof bytes);
    return bytes;
}

// The first count bytes, count at most 8, of such a number.
std::uint64_t firstBytes(std::size_t count) {
    return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

constexpr std::uint64_t eachByte(std::uint8_t b) { return 0x0101010101010101u * b; }

// Turns the small letters of the token into capitals, eight bytes in one
// step as far as the buffer lets a step go, the bytes behind the token as
// they are.
void upperCaseToken() {
    std::size_t size = tokenSize, i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i < size && i + 8 <= sizeof tokenText; i += 8) {
            std::uint64_t bytes = tokenBytes(i);
            std::uint64_t low = bytes & eachByte(0x7F);  // each below 128: no carry between bytes
            std::uint64_t fromA = low + eachByte(0x80 - 'a');
            std::uint64_t pastZ = low + eachByte(0x80 - 'z' - 1);
            std::uint64_t small = fromA & ~pastZ & ~bytes & eachByte(0x80) & firstBytes(size - i);
            bytes -= small >> 2;  // 'a' - 'A' where the high bit marks a small letter
            std::memcpy(tokenText + i, &bytes, sizeof bytes);
        }
    }
    for (; i < size; ++i) {
        char c = tokenText[i];
        tokenText[i] = static_cast<char>(c - ((c >= 'a' && c <= 'z') ? 'a' - 'A' : 0));
    }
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

// Keywords are looked up by a hash of their length and their first and last
// two characters, which tells every keyword apart; one compare confirms.
constexpr std::size_t keywordSlots = 32;

constexpr std::size_t keywordHash(const char *word, std::size_t length) {
    auto at = [word](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(word[i])); };
    return (at(0) + 4 * at(length - 1) + at(length > 1 ? length - 2 : 0) + length) % keywordSlots;
}

constexpr std::size_t textLength(const char *text) {
    std::size_t length = 0;
    while (text[length]) ++length;
    return length;
}

struct KeywordSlots {
    std::uint16_t keyword[keywordSlots];
    std::size_t length[keywordCount];
    bool distinct;
};
constexpr KeywordSlots keywordSlotTable = [] {
    KeywordSlots table{};
    table.distinct = true;
    for (std::uint16_t &slot : table.keyword) slot = noKeyword;
    for (int i = 0; i < keywordCount; ++i) {
        table.length[i] = textLength(keywords[i]);
        std::uint16_t &slot = table.keyword[keywordHash(keywords[i], table.length[i])];
        if (slot != noKeyword) table.distinct = false;
        slot = static_cast<std::uint16_t>(i);
    }
    return table;
}();
static_assert(keywordSlotTable.distinct, "two keywords share a hash slot");

// The keywords' letters, each as eight bytes read as one number.
struct KeywordBytes {
    std::uint64_t bytes[keywordCount];
};
constexpr KeywordBytes keywordBytes = [] {
    KeywordBytes table{};
    for (int i = 0; i < keywordCount; ++i) {
        unsigned char padded[8] = {};
        for (std::size_t j = 0; j < textLength(keywords[i]) && j < 8; ++j)
            padded[j] = static_cast<unsigned char>(keywords[i][j]);
        table.bytes[i] = std::bit_cast<std::uint64_t>(padded);
    }
    return table;
}();
static_assert([] {
    for (const char *keyword : keywords)
        if (textLength(keyword) > 8) return false;
    return true;
}(), "a keyword is compared as eight bytes at most");

// keywordOf for the word in the token buffer, which may be read eight
// bytes at a time.
std::uint16_t tokenKeyword() {
    std::size_t length = tokenSize;
    if (length == 0) return noKeyword;
    std::uint16_t keyword = keywordSlotTable.keyword[keywordHash(tokenText, length)];
    if (keyword == noKeyword || keywordSlotTable.length[keyword] != length) return noKeyword;
    if (((tokenBytes(0) ^ keywordBytes.bytes[keyword]) & firstBytes(length)) != 0) return noKeyword;
    return keyword;
}

std::uint16_t keywordOf(const char *word, std::size_t length) {
    if (length == 0) return noKeyword;
    std::uint16_t keyword = keywordSlotTable.keyword[keywordHash(word, length)];
    if (keyword == noKeyword || keywordSlotTable.length[keyword] != length ||
        std::memcmp(word, keywords[keyword], length) != 0)
        return noKeyword;
    return keyword;
}

}  // namespace

std::uint16_t keywordIndex(const char *word) {
    return keywordOf(word, textLength(word));
}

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
