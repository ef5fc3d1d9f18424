/*
 * Renders sections of the image as text: a label, bands of at most the style's width, then a
 * summary of the dark columns at the end. A band is a ruler line above its pixel rows, both
 * counted from the same first column so that marks stand over what they name.
 */
#include "bild/show.h"

#include "bild/view.h"
#include "common/cp437.h"

namespace vikoran::bild {

namespace {

constexpr int tickEvery = 32;
const char colourOn[] = "\x1b[31;40m";
const char colourOff[] = "\x1b[0m";

void trimRight(std::string &line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
}

struct Ruler {
    std::string line;
    std::vector<bool> taken;
};

// Puts "|" and the text at the mark's column if it fits there whole, one
// blank away from the marks already placed.
bool placeMark(Ruler &ruler, int offset, const std::string &text) {
    const int width = static_cast<int>(ruler.line.size());
    const int length = 1 + static_cast<int>(text.size());
    const int end = offset + length;
    if (end > width) return false;
    // The range reaches one column past the mark on both sides, cut off at the line's edges: a
    // mark of length 5 at offset 32 checks 31 to 37.
    for (int i = offset > 0 ? offset - 1 : 0; i <= end && i < width; ++i)
        if (ruler.taken[static_cast<std::size_t>(i)]) return false;
    ruler.line.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(length), "|" + text);
    for (int i = offset; i < end; ++i) ruler.taken[static_cast<std::size_t>(i)] = true;
    return true;
}

// Block starts first, with their name alone where address and name do not fit.
std::string rulerLine(int section, int from, int count, int width) {
    Ruler ruler{std::string(static_cast<std::size_t>(width), ' '), std::vector<bool>(static_cast<std::size_t>(width), false)};
    const std::vector<RulerMark> marks = rulerMarks(section, from, count, tickEvery);
    // A block start that fits in neither form is dropped, and so is a tick that meets a mark
    // already placed.
    for (const RulerMark &mark : marks)
        if (mark.block && !placeMark(ruler, mark.offset, mark.text)) placeMark(ruler, mark.offset, mark.shortText);
    for (const RulerMark &mark : marks)
        if (!mark.block) placeMark(ruler, mark.offset, mark.text);
    trimRight(ruler.line);
    return ruler.line;
}

std::string bandRow(const std::uint8_t *columns, int count, int row, const ShowStyle &style) {
    std::string line;
    for (int c = 0; c < count; ++c) {
        if (style.ascii) line += (columns[c] & pixelMask(row)) ? '#' : '.';
        else appendUtf8(line, halfBlock(columns[c], row));
    }
    // With colour the trailing blanks stay, since they carry the background to the band's end.
    if (!style.colour) {
        trimRight(line);
        return line;
    }
    return colourOn + line + colourOff;
}

void showSection(std::string &out, const std::uint8_t *image, int section, const ShowStyle &style) {
    const SectionLayout &layout = sectionLayout[section];
    const std::uint8_t *columns = image + layout.address;
    const int lit = litLength(image, section);
    const int rows = style.ascii ? 8 : 4;
    out += sectionLabel(section) + "\n";
    // 200 lit columns at width 80 give bands of 80, 80 and 40. The width is the loop's step, so it
    // must be positive.
    for (int from = 0; from < lit; from += style.width) {
        const int count = lit - from < style.width ? lit - from : style.width;
        // The ruler keeps the full width over a short last band, which leaves room for a mark near
        // its end.
        out += rulerLine(section, from, count, style.width) + "\n";
        for (int row = 0; row < rows; ++row) out += bandRow(columns + from, count, row, style) + "\n";
    }
    // With nothing lit the loop prints no band, and this line follows the label directly.
    if (lit < layout.capacity) out += darkSummary(layout.capacity - lit) + "\n";
}

}  // namespace

std::string showSections(const std::uint8_t *image, const std::vector<int> &sections, const ShowStyle &style) {
    std::string out;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) out += "\n";
        showSection(out, image, sections[i], style);
    }
    return out;
}

}  // namespace vikoran::bild
