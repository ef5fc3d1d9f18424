/*
 * Supplies display parts for image sections: labels, lit lengths, ruler marks and half-block
 * characters, with addresses and capacities taken from sectionLayout, so a section number must be
 * a valid index into it.
 */
#include "bild/view.h"

#include "common/imageFormats.h"

namespace vikoran::bild {

std::string sectionLabel(int section) {
    const SectionLayout &layout = sectionLayout[section];
    return std::string(layout.name) + " " + hexNumber(layout.address) + "-" + hexNumber(layout.address + layout.capacity - 1u);
}

int litLength(const std::uint8_t *image, int section) {
    const SectionLayout &layout = sectionLayout[section];
    // Counts down over trailing zero bytes only, so dark columns between lit ones stay included
    // and a wholly dark section gives 0.
    int length = layout.capacity;
    while (length > 0 && image[layout.address + length - 1] == 0) --length;
    return length;
}

std::string darkSummary(int count) {
    return "... " + std::to_string(count) + (count == 1 ? " dunkle Spalte" : " dunkle Spalten");
}

std::vector<RulerMark> rulerMarks(int section, int from, int count, int tickEvery) {
    std::vector<RulerMark> marks;
    const SectionLayout &layout = sectionLayout[section];
    const bool whole = section == wholeHalfSection(layout.half);
    if (whole)
        for (int b = firstBlockOf(layout.half); b < firstBlockOf(layout.half) + blocksPerHalf; ++b) {
            int offset = sectionLayout[b].address - layout.address;
            if (offset >= from && offset < from + count)
                marks.push_back({offset - from, hexNumber(sectionLayout[b].address) + " " + sectionLayout[b].name, true,
                                 sectionLayout[b].name});
        }
    // Every line of a wrapped band starts with its address, then the round ones follow.
    if (from % tickEvery != 0) marks.push_back({0, hexNumber(layout.address + static_cast<unsigned>(from)), false, ""});
    // Rounds from up to the next multiple: 100 with tickEvery 64 starts at 128, while 128 stays. A
    // block that starts on a round address gets two marks, the block's first.
    for (int offset = (from + tickEvery - 1) / tickEvery * tickEvery; offset < from + count; offset += tickEvery)
        marks.push_back({offset - from, hexNumber(layout.address + static_cast<unsigned>(offset)), false, ""});
    return marks;
}

// textRow runs from 0 to 3. Row 1 covers pixel rows 2 and 3; if only pixel row 3 is lit, the lower
// half block results.
char32_t halfBlock(std::uint8_t column, int textRow) {
    const bool top = column & pixelMask(2 * textRow);
    const bool bottom = column & pixelMask(2 * textRow + 1);
    if (top && bottom) return U'\u2588';
    if (top) return U'\u2580';
    if (bottom) return U'\u2584';
    return U' ';
}

}  // namespace vikoran::bild
