// What the show, png and play commands have in common: the sections they
// show, their labels, their address rulers and where their light ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/eprom.h"
#include "common/sections.h"

namespace vikoran::bild {

// "TEXT1 0000-0fff"
std::string sectionLabel(int section);

// Columns of the section up to and including its last lit one.
int litLength(const std::uint8_t *image, int section);

// "... 3990 dunkle Spalten"
std::string darkSummary(int count);

// A place on a section's address ruler: the start of a block (first) or a
// round address, with its text.
struct RulerMark {
    int offset;  // column within the section
    std::string text;
    bool block;
    std::string shortText;  // where the text does not fit: the block's name alone
};

// The marks between columns from and from + count of a section: the block
// starts when the section is a whole half, the first column, and every
// tickEvery columns.
std::vector<RulerMark> rulerMarks(int section, int from, int count, int tickEvery);

// The pixels of a column as four text rows of half blocks: the code point
// for rows 2k (top half) and 2k + 1 (bottom half).
char32_t halfBlock(std::uint8_t column, int textRow);

}  // namespace vikoran::bild
