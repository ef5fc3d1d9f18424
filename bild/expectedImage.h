// What a chip should hold: an image file, or a source compiled in memory
// by the compiler itself, with the place of every character of its texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/eprom.h"

namespace vikoran::bild {

// A section the image holds and, from a source, its text and the width of
// the glyph of each of its characters.
struct WrittenSection {
    int section = 0;
    bool hasText = false;
    std::string text;  // code page 437
    std::vector<char32_t> codes;  // the glyph code of each character (cp437.h)
    std::uint16_t spacing = 0;
    std::vector<std::uint16_t> widths;
};

struct ExpectedImage {
    std::uint8_t bytes[imageSize];
    bool fromSource = false;
    std::vector<WrittenSection> sections;  // in address order, covering the image
};

// Where an address lies: its section and, from a source, the character
// whose glyph or spacing covers it (index -1 in the fill behind the text).
struct TextPlace {
    const WrittenSection *written;
    long index;       // 0-based character index, or -1
    int column;       // 0-based glyph column, or -1 in the spacing
    int spaceColumn;  // 0-based spacing column, or -1 in the glyph
};
TextPlace placeOf(const ExpectedImage &expected, std::uint32_t address);

// The two halves named by their whole-half texts: an image tells no more.
void sectionsOfImage(ExpectedImage &expected);

// Compiles the source as zedrapin would (utf8 as its --utf8); false with
// the compiler's own complaint in problem.
bool compileExpected(const std::string &name, bool utf8, ExpectedImage &expected, std::string &problem);

}  // namespace vikoran::bild
