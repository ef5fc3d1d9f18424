/*
 * Reads a source once from left to right and collects the strings that follow TEXT and BLOCK
 * words. The last word read is held as the keyword until a literal uses it up. The helpers take
 * the position by reference and move it past what they have read, so the scan goes on where they
 * stopped. Nothing is reported: an unclosed literal or comment simply runs to the end of the
 * input.
 */
#include "tests/bild/bildRun.h"

#include <cctype>

#include "common/cp437.h"
#include "common/utf8.h"

using namespace vikoran;

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is above the largest base, 16, so the one test against the base in escape also ends a
    // number at a character that is no digit.
    return 99;
}

// One escape after the backslash at s[i]; i moves past it.
char escape(const std::string &s, std::size_t &i) {
    const char c = s[++i];
    ++i;
    switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: break;
    }
    int base = 0, digits = 0, value = 0;
    // A decimal escape starts with its first digit already in value and takes up to two more: \129
    // goes 1, 12, 129. Octal and hex start from 0.
    if (c == 'x' || c == 'X') base = 16, digits = 2;
    else if (c == '0') base = 8, digits = 3;
    else if (c >= '1' && c <= '9') base = 10, digits = 2, value = c - '0';
    else return c;  // a quote, question mark or backslash
    for (int n = 0; n < digits && i < s.size() && digitValue(s[i]) < base; ++n) value = value * base + digitValue(s[i++]);
    return static_cast<char>(value);
}

// One character of a literal in a UTF-8 source at s[i]: a character of code
// page 437 as its code, any other as its UTF-8; i moves past it.
std::string utf8Character(const std::string &s, std::size_t &i) {
    char32_t value = 0;
    const std::size_t length = decodeUtf8(std::string_view(s).substr(i), value);
    // A byte that does not decode is kept as it is; moving on by one keeps the scan from stalling.
    if (length == 0) return std::string(1, s[i++]);
    i += length;
    const int code = visibleToCp437(value);
    return code >= 0 ? std::string(1, static_cast<char>(code)) : s.substr(i - length, length);
}

std::string word(const std::string &s, std::size_t &i) {
    std::string w;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
        w += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
    return w;
}

void skipLines(const std::string &s, std::size_t &i, int lines) {
    for (int n = 0; n < lines && i < s.size(); ++n) {
        std::size_t end = s.find('\n', i);
        i = end == std::string::npos ? s.size() : end + 1;
    }
}

}  // namespace

std::map<std::string, std::string> sectionTexts(const std::string &s) {
    std::map<std::string, std::string> texts;
    const bool utf8 = s.rfind("\xEF\xBB\xBF", 0) == 0;
    std::string keyword;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (s.compare(i, 2, "//") == 0) {
            skipLines(s, i, 1);
        } else if (s.compare(i, 2, "/*") == 0) {
            std::size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 2;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            keyword = word(s, i);
            // Without the skip a glyph named '"' would open a literal here.
            if (keyword == "DEFINE") skipLines(s, i, 10);  // its line, the header and eight rows
        } else if (c == '"') {
            std::string text;
            while (i < s.size() && s[i] == '"') {
                for (++i; i < s.size() && s[i] != '"';) {
                    if (s[i] == '\\') text += escape(s, i);
                    else if (utf8) text += utf8Character(s, i);
                    else text += s[i++];
                }
                ++i;
                while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            }
            // The text ends at its first null, and a later text for the same keyword replaces the
            // earlier one.
            if (keyword.rfind("TEXT", 0) == 0 || keyword.rfind("BLOCK", 0) == 0)
                texts[keyword] = text.substr(0, text.find('\0'));
            keyword.clear();
        } else {
            ++i;
        }
    }
    return texts;
}
