// Turns an image back into a zedrapin source that compiles to the same
// 8192 bytes, written as readably as the given fonts allow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bild/reading.h"

namespace vikoran::bild {

// How the texts were read, for the report and the tests.
struct SourceSummary {
    int fontUsed = -1;      // index into the fonts, or -1
    bool fontIncluded = false;
    int ownGlyphs = 0;      // DEFINE pictures of columns no font glyph explains
    int texts = 0;          // section statements
    bool plain[halfCount] = {false, false};  // a half had to be written without the font
    bool redrawnPlainly = false;  // the reading did not compile to the image: both halves plain
};

// How the source is written: UTF-8 with the byte order mark, every
// character as itself; or ASCII, every other byte as an escape (a font's
// glyphs of characters outside code page 437 are then not used).
enum class SourceForm { utf8, ascii };

// The source text. imageName only goes into the opening comment. Before it
// is given, it is compiled as the file writtenAs (empty: a file in the
// current folder) and must draw the image; otherwise both halves are
// written without the font.
std::string makeSource(const std::uint8_t *image, const std::vector<Font> &fonts, const std::string &imageName,
                       SourceSummary *summary = nullptr, SourceForm form = SourceForm::utf8,
                       const std::string &writtenAs = "");

// A string literal's body for the given bytes, escaped as the compiler reads them.
std::string escapeText(const std::string &bytes);

}  // namespace vikoran::bild
