// Reading bitmap fonts of other systems (PSF1 and PSF2 console fonts,
// gzip'd or not, BDF, Unifont .hex, yaff) and turning them into a font
// source for the 8-pixel band: one DEFINE per character the font draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vikoran::bild {

// One glyph as the font draws it: a picture of the font's height and of its
// own cell width, and the Unicode characters it stands for.
struct ImportedGlyph {
    int width = 0;                     // columns of its cell
    std::vector<std::uint8_t> pixels;  // row by row, width per row, 1 for a lit pixel
    std::vector<char32_t> characters;  // in the font's order; may be empty
};

struct ImportedFont {
    std::string format;  // "PSF1", "PSF2", "BDF", "Unifont", "yaff"
    int height = 0;
    std::vector<ImportedGlyph> glyphs;
};

// Parses a font file's bytes, gzip'd or not; false with a German message
// in problem for a file that is no font or is cut short.
bool parseFontFile(const std::string &bytes, ImportedFont &font, std::string &problem);

// Reads and parses a regular file; false with a German message.
bool readFontFile(const std::string &path, ImportedFont &font, std::string &problem);

struct FontCut {
    bool fixed = false;  // whole cells rather than each glyph's lit columns
    int firstRow = -1;   // the rows kept; -1: the 8 that lose the fewest pixels
    int lastRow = -1;
};

// Parses "FIRST-LAST" of --rows: 0 <= FIRST <= LAST, at most 8 rows.
bool parseRowRange(const std::string &text, FontCut &cut);

// The font source (UTF-8 with the byte order mark) and the summary for the
// error stream; false with a German message when the rows asked for lie
// outside the font or it has no character to write.
bool makeImportedSource(const ImportedFont &font, const FontCut &cut, const std::string &name, std::string &source,
                        std::string &summary, std::string &problem);

}  // namespace vikoran::bild
