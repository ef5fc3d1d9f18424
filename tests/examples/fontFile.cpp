/*
 * Parses font source text into glyphs stored as columns of bits, and notes what is malformed as
 * messages instead of stopping. parseFont drives it: the text is cut into lines, and an index
 * walks over them while the first characters of each line decide which helper takes it. A helper
 * that consumes several lines returns the index to go on from, and appends its complaints to the
 * same FontFile. readFont feeds the parser from disk; findGlyph and rowLit query the finished
 * result.
 */
#include "tests/examples/fontFile.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace {

constexpr int glyphRows = 8;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The source as lines: carriage returns dropped, byte 26 ends the text.
std::vector<std::string> splitLines(const std::string &text) {
    // Starts with one empty line so that back() is valid from the first character. Text ending in
    // a newline therefore yields an extra empty last line, which parseFont skips as blank.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == 26) break;
        if (c == '\r') continue;
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    return lines;
}

// Indexes count from 0, the line numbers in messages from 1.
std::string problemAt(std::size_t index, const std::string &what) {
    return "line " + std::to_string(index + 1) + ": " + what;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than any base used here, so a character that is no digit ends the loop in readDigits.
    return 99;
}

// Digits of one base from pos on, at most maxDigits; -1 when none or above 255.
int readDigits(const std::string &s, std::size_t &pos, int base, int maxDigits) {
    int value = 0, count = 0;
    while (pos < s.size() && count < maxDigits && digitValue(s[pos]) < base) {
        value = value * base + digitValue(s[pos++]);
        ++count;
        // Checked after each digit, so value cannot overflow however many digits are allowed:
        // "256" goes 2, 25, 256 and fails.
        if (value > 255) return -1;
    }
    return count == 0 ? -1 : value;
}

// An escape after its backslash; -1 when malformed.
int readEscape(const std::string &s, std::size_t &pos) {
    if (pos >= s.size()) return -1;
    char c = s[pos];
    static const std::string simple = "\"'?\\abfnrtv";
    // Parallel to the characters in simple: the value at an index belongs to the character at the
    // same index, so both must be changed together.
    static const int simpleValue[] = {34, 39, 63, 92, 7, 8, 12, 10, 13, 9, 11};
    if (auto at = simple.find(c); at != std::string::npos) {
        ++pos;
        return simpleValue[at];
    }
    if (c == 'x' || c == 'X') return readDigits(s, ++pos, 16, 2);
    // The leading 0 only marks the base and is not one of the three digits: \0101 reads 101 in
    // octal, which is 65.
    if (c == '0') return readDigits(s, ++pos, 8, 3);
    if (c >= '1' && c <= '9') return readDigits(s, pos, 10, 3);
    return -1;
}

// The code point of the UTF-8 character of several bytes at pos; pos moves
// past it. -1 when the bytes are no such character.
int readUtf8(const std::string &s, std::size_t &pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    // Continuation bytes (0x80 to 0xBF) and the leads 0xC0 and 0xC1, which could only begin
    // overlong forms, get length 0 and are refused.
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || pos + static_cast<std::size_t>(length) > s.size()) return -1;
    // Masks off the length bits of the lead; each further byte adds six bits. For E2 82 AC the
    // value goes 2, 130, 8364, which is 0x20AC.
    int value = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) return -1;
        value = value << 6 | (next & 0x3F);
    }
    pos += static_cast<std::size_t>(length);
    return value;
}

// The code token of a DEFINE line at pos: a character constant or a number.
int readCode(const std::string &s, std::size_t pos, bool utf8) {
    if (pos >= s.size()) return -1;
    if (s[pos] == '\'') {
        ++pos;
        int value = -1;
        if (pos < s.size() && s[pos] == '\\') value = readEscape(s, ++pos);
        else if (pos < s.size() && utf8 && static_cast<unsigned char>(s[pos]) >= 0x80) value = readUtf8(s, pos);
        else if (pos < s.size()) value = static_cast<unsigned char>(s[pos++]);
        // The closing quote must follow directly, so a constant of two characters fails. What
        // comes after the quote is not looked at, which lets a remark follow.
        return (pos < s.size() && s[pos] == '\'') ? value : -1;
    }
    if (s[pos] == '0' && pos + 1 < s.size() && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) {
        pos += 2;
        return readDigits(s, pos, 16, 8);
    }
    // The 0 is left in place and read as an octal digit, so a lone "0" gives 0 and "0103" gives
    // 67.
    if (s[pos] == '0') return readDigits(s, pos, 8, 8);
    return readDigits(s, pos, 10, 8);
}

// Position after "DEFINE" and its blanks when the line starts a glyph, else npos.
std::size_t defineArgument(const std::string &line) {
    std::size_t pos = 0;
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    static const std::string keyword = "DEFINE";
    if (line.size() < pos + keyword.size()) return std::string::npos;
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[pos + i])) != keyword[i]) return std::string::npos;
    pos += keyword.size();
    // The keyword must end here: "DEFINED" is not taken for a glyph. A bare DEFINE passes, and
    // readCode then returns -1 for the missing code.
    if (pos < line.size() && !isBlank(line[pos])) return std::string::npos;
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    return pos;
}

// Reads the header and eight rows after the DEFINE at index; returns the
// index of the line after the picture.
std::size_t readPicture(const std::vector<std::string> &lines, std::size_t index, FontGlyph &glyph,
                        FontFile &font) {
    const std::string header = index + 1 < lines.size() ? lines[index + 1] : "";
    std::size_t width = 0;
    while (width < header.size() && header[width] == '#') ++width;
    if (width == 0) {
        font.problems.push_back(problemAt(index + 1, "header line of \"#\" missing"));
        // Only the DEFINE line is consumed, so parseFont looks at the line after it again as a
        // statement of its own.
        return index + 1;
    }
    glyph.columns.assign(width, 0);
    for (int row = 0; row < glyphRows; ++row) {
        std::size_t at = index + 2 + static_cast<std::size_t>(row);
        if (at >= lines.size()) {
            font.problems.push_back(problemAt(index, "file ends inside the picture"));
            break;
        }
        const std::string &text = lines[at];
        for (std::size_t c = 0; c < text.size(); ++c) {
            if (text[c] == '\t') font.problems.push_back(problemAt(at, "tab in a row line"));
            // Blanks are skipped before the width is checked, so trailing ones are allowed. Any
            // other character lights a pixel, a dot as well: "#..#" lights four columns.
            if (isBlank(text[c])) continue;
            if (c >= width) {
                font.problems.push_back(problemAt(at, "pixel beyond the glyph's width"));
                break;
            }
            // Rows 0 and 7 lit in one column give 0x01 | 0x80 = 0x81.
            glyph.columns[c] |= static_cast<std::uint8_t>(1u << row);
        }
    }
    // May lie past the end of lines when the file breaks off; the loop in parseFont tests with <
    // and simply ends.
    return index + 2 + glyphRows;
}

// Skips a block comment that starts on lines[index]; returns the line after it.
std::size_t skipBlockComment(const std::vector<std::string> &lines, std::size_t index, FontFile &font) {
    for (std::size_t at = index; at < lines.size(); ++at) {
        std::size_t from = (at == index) ? lines[at].find("/*") + 2 : 0;
        std::size_t end = lines[at].find("*/", from);
        if (end == std::string::npos) continue;
        if (lines[at].find_first_not_of(" \t", end + 2) != std::string::npos)
            font.problems.push_back(problemAt(at, "text after a block comment"));
        return at + 1;
    }
    font.problems.push_back(problemAt(index, "block comment not closed"));
    // Ends the parse, since everything after the opening belongs to the comment.
    return lines.size();
}

}  // namespace

// The name of an INCLUDE line, or nothing when the line is none.
bool includeName(const std::string &line, std::string &name) {
    std::size_t pos = line.find_first_not_of(" \t\v\f");
    if (pos == std::string::npos || line.size() < pos + 7) return false;
    for (std::size_t i = 0; i < 7; ++i)
        if (std::toupper(static_cast<unsigned char>(line[pos + i])) != "INCLUDE"[i]) return false;
    // Without an opening quote, open + 1 wraps to 0 and the second search is meaningless; the test
    // of open below rejects the line anyway.
    const std::size_t open = line.find('"', pos + 7), close = line.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) return false;
    name = line.substr(open + 1, close - open - 1);
    return true;
}

FontFile parseFont(const std::string &text) {
    FontFile font;
    font.utf8 = text.rfind("\xEF\xBB\xBF", 0) == 0;
    // The mark is cut off first, or it would stand before the first statement and keep it from
    // being recognised.
    const std::vector<std::string> lines = splitLines(font.utf8 ? text.substr(3) : text);
    std::size_t index = 0;
    // Each branch moves index forward by at least one line, so the loop ends on any input.
    while (index < lines.size()) {
        const std::string &line = lines[index];
        std::size_t first = line.find_first_not_of(" \t\v\f");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0) {
            ++index;
        } else if (line.compare(first, 2, "/*") == 0) {
            index = skipBlockComment(lines, index, font);
        } else if (std::size_t arg = defineArgument(line); arg != std::string::npos) {
            FontGlyph glyph;
            glyph.line = static_cast<int>(index + 1);
            glyph.code = readCode(line, arg, font.utf8);
            // The picture is still read after a bad code, so that its rows are not reported as
            // unknown statements. The glyph is stored too, with code -1.
            if (glyph.code < 0) font.problems.push_back(problemAt(index, "bad character code"));
            index = readPicture(lines, index, glyph, font);
            font.glyphs.push_back(glyph);
        } else if (std::string name; includeName(line, name)) {
            font.includes.push_back(name);
            ++index;
        } else {
            font.problems.push_back(problemAt(index, "neither a comment nor a glyph"));
            ++index;
        }
    }
    return font;
}

FontFile readFont(const std::string &path) {
    // Binary mode leaves carriage returns and byte 26 for splitLines to handle, the same on every
    // platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        FontFile font;
        font.problems.push_back(path + ": cannot be read");
        return font;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseFont(text.str());
}

// The first glyph in file order wins when a code is defined twice. The pointer refers into
// font.glyphs and is valid only while that font lives and its vector is unchanged.
const FontGlyph *findGlyph(const FontFile &font, int code) {
    for (const FontGlyph &glyph : font.glyphs)
        if (glyph.code == code) return &glyph;
    return nullptr;
}

// Expects row from 0 to 7; a glyph without columns gives false.
bool rowLit(const FontGlyph &glyph, int row) {
    for (std::uint8_t column : glyph.columns)
        if (column & (1u << row)) return true;
    return false;
}
