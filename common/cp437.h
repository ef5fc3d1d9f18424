// Code page 437, the character set of every text the programs show, and its
// conversion to and from the UTF-8 of today's terminals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vikoran {

// Unicode code points of the codes 128 to 255.
extern const char32_t cp437High[128];

// Code point of any byte as the screen shows it: the graphics of the codes
// 1 to 31 and 127, the high half from cp437High, U+2400 for code 0.
char32_t cp437Visible(std::uint8_t code);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string &out, char32_t codePoint);

// UTF-8 of a CP437 text. Codes below 128 pass unchanged (controls too);
// codes 128 to 255 become their characters.
std::string cp437ToUtf8(std::string_view text);

// The CP437 code of a code point, or -1 when code page 437 has none.
// ASCII maps to itself.
int unicodeToCp437(char32_t codePoint);

// As unicodeToCp437, and the graphics that the screen shows for the codes
// 1 to 31 and 127 give those codes too.
int visibleToCp437(char32_t codePoint);

// The code of a character's glyph: a character of code page 437 has its
// code, 0 to 255; any other character is a glyph of its own, its code
// point above ownGlyphBase.
constexpr char32_t ownGlyphBase = 0x100;
char32_t glyphCodeOf(char32_t codePoint);
// The character a glyph code stands for, as the screen shows it.
char32_t glyphCharacter(char32_t glyphCode);
// The number a user knows the character by: the code page 437 code, or the
// code point of a glyph of its own.
inline char32_t glyphNumber(char32_t glyphCode) {
    return glyphCode < ownGlyphBase ? glyphCode : glyphCode - ownGlyphBase;
}

}  // namespace vikoran
