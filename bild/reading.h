// Reading the columns of an image back into texts: which glyphs of a font
// stand where, with which spacing, and what is left over as glyphs of their
// own. Everything here works on bytes in memory; the source text is made in
// sourceText.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/eprom.h"
#include "common/sections.h"

namespace vikoran::bild {

// One glyph of a font source, as the compiler would draw it.
struct FontGlyph {
    char32_t code;  // its glyph code (cp437.h)
    std::vector<std::uint8_t> columns;  // at least one
};

struct Font {
    std::string name;               // as the user gave it, for the INCLUDE
    std::vector<FontGlyph> glyphs;  // one per glyph code (the one in force), code 0 left out
    bool assignsTexts = false;      // the source gives a section a text: it cannot be included
};

// How readings are weighed, compared field by field: first the columns no
// glyph of the font explains (spacing after them excluded), then the glyphs
// of their own they need, then the number of characters, then a preference
// among characters whose glyphs look the same, and last the dark columns at
// the edges of glyphs of their own (a blank is a glyph of its own rather
// than the dark start of the next one). Beside them, the characters the
// string must write as escapes because they look like a blank (code 255):
// among readings that explain every column, fewer of them read better.
struct Cost {
    std::int64_t unknown = 0;
    std::int64_t own = 0;
    std::int64_t characters = 0;
    std::int64_t preference = 0;
    std::int64_t darkEdges = 0;
    std::int64_t blankLookalikes = 0;
};
bool operator<(const Cost &a, const Cost &b);
Cost operator+(const Cost &a, const Cost &b);

constexpr int spacingLimit = 15;            // spacings tried per section: 0 to this
constexpr int pieceLimit = 64;              // unknown runs at spacing 0 are cut to glyphs this wide
constexpr std::size_t textLimit = 1000;     // characters a section's string may hold

// One character of a section's text: a glyph of the font or columns of
// their own, followed by the section's spacing.
struct Piece {
    std::uint16_t start;  // offset in the section
    std::uint16_t width;
    int code;             // the font's code; -1 for columns of their own
};

struct SectionReading {
    int section = 0;
    int spacing = 1;
    std::vector<Piece> pieces;
    Cost cost;
    int knownColumns = 0;
    int unknownColumns = 0;
};

// A half as a whole-half text or as six blocks; empty sections are left out.
struct HalfReading {
    bool whole = false;
    std::vector<SectionReading> sections;
    Cost cost;
};

// The best reading of the columns of one section at one spacing; false when
// that spacing cannot describe them (too few dark columns at the end).
bool readSection(const std::uint8_t *columns, std::size_t count, int spacing, const Font *font,
                 SectionReading &reading);

// The best reading of a section over all spacings; the spacing wished for
// wins among equally good ones. Its text always fits into one string.
SectionReading bestSectionReading(const std::uint8_t *columns, std::size_t count, const Font *font,
                                  int wishedSpacing);

// The best reading of a half of the image, whole-half text or blocks.
HalfReading readHalf(const std::uint8_t *image, int half, const Font *font);

// A reading that always fits: no font, spacing 0, runs cut to pieceLimit.
HalfReading plainHalf(const std::uint8_t *image, int half);

}  // namespace vikoran::bild
