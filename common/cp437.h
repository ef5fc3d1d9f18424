// Code page 437, the character set of every text the programs show, and its
// conversion to and from the UTF-8 of today's terminals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
