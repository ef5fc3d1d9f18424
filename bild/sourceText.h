// Turns an image back into a zedrapin source that compiles to the same
// 8192 bytes, written as readably as the given fonts allow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reading.h"

// How the texts were read, for the report and the tests.
struct SourceSummary {
    int fontUsed = -1;      // index into the fonts, or -1
    bool fontIncluded = false;
    int ownGlyphs = 0;      // DEFINE pictures of columns no font glyph explains
    int texts = 0;          // section statements
    bool plain[halfCount] = {false, false};  // a half had to be written without the font
};

// The source text. imageName only goes into the opening comment.
std::string makeSource(const std::uint8_t *image, const std::vector<Font> &fonts, const std::string &imageName,
                       SourceSummary *summary = nullptr);

// A string literal's body for the given bytes, escaped as the compiler reads them.
std::string escapeText(const std::string &bytes);
