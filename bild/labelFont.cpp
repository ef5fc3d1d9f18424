/*
 * Searches the glyph table from the start, noting the question mark on the way as the fallback.
 */
#include "bild/labelFont.h"

namespace vikoran::bild {

const LabelGlyph *labelGlyph(std::uint8_t code) {
    const LabelGlyph *question = nullptr;
    for (int i = 0; i < labelGlyphCount; ++i) {
        if (labelGlyphs[i].code == code) return &labelGlyphs[i];
        if (labelGlyphs[i].code == '?') question = &labelGlyphs[i];
    }
    return question;
}

}  // namespace vikoran::bild
