// Reads a bundled font file the way the compiler reads its glyph pictures,
// so that the tests can check the glyphs without running the compiler.
// Font files hold only comments, DEFINE statements and INCLUDE lines;
// anything else is reported as a problem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FontGlyph {
    int code = -1;                      // 0 to 255; in a UTF-8 file a character of several bytes is its code point
    int line = 0;                       // line of its DEFINE, for messages
    std::vector<std::uint8_t> columns;  // bit r is row r, bit 0 the top
};

struct FontFile {
    bool utf8 = false;                  // the file begins with the UTF-8 byte order mark
    std::vector<FontGlyph> glyphs;      // in file order
    std::vector<std::string> includes;  // the names of its INCLUDE lines, in file order (not followed)
    std::vector<std::string> problems;  // "line N: what is wrong"
};

// Parses a font file's text (bytes as stored).
FontFile parseFont(const std::string &text);

// Reads and parses the file; a file that cannot be read is one problem.
FontFile readFont(const std::string &path);

// The glyph of a code, or nullptr.
const FontGlyph *findGlyph(const FontFile &font, int code);

// True when the glyph lights the pixel of that row in any column.
bool rowLit(const FontGlyph &glyph, int row);
