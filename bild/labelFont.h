// The bundled font, built into the program for the labels of its pictures.
// Generated from examples/fonts/normal.zed when the program is built.
#pragma once

#include <cstdint>

namespace vikoran::bild {

struct LabelGlyph {
    std::uint8_t code;
    std::uint16_t width;
    std::uint32_t offset;  // first column in labelColumns
};

extern const LabelGlyph labelGlyphs[];
extern const int labelGlyphCount;
extern const std::uint8_t labelColumns[];

// The glyph of a code, or the one of "?" when the font has none, or null.
const LabelGlyph *labelGlyph(std::uint8_t code);

}  // namespace vikoran::bild
