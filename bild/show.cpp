#include "show.h"

#include "cp437.h"
#include "view.h"

namespace {

constexpr int tickEvery = 32;
const char colourOn[] = "\x1b[31;40m";
const char colourOff[] = "\x1b[0m";

void trimRight(std::string &line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
}

// Marks go where they fit whole, one blank apart, block starts first.
std::string rulerLine(int section, int from, int count, int width) {
    std::string line(static_cast<std::size_t>(width), ' ');
    std::vector<bool> taken(static_cast<std::size_t>(width) + 1, false);
    for (bool blocks : {true, false})
        for (const RulerMark &mark : rulerMarks(section, from, count, tickEvery)) {
            if (mark.block != blocks) continue;
            const int length = 1 + static_cast<int>(mark.text.size());
            const int start = mark.offset, end = mark.offset + length;
            if (end > width) continue;
            bool free = true;
            for (int i = start > 0 ? start - 1 : 0; i <= end && i <= width && free; ++i) free = !taken[static_cast<std::size_t>(i)];
            if (!free) continue;
            line.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), "|" + mark.text);
            for (int i = start; i < end; ++i) taken[static_cast<std::size_t>(i)] = true;
        }
    trimRight(line);
    return line;
}

std::string bandRow(const std::uint8_t *columns, int count, int row, const ShowStyle &style) {
    std::string line;
    for (int c = 0; c < count; ++c) {
        if (style.ascii) line += (columns[c] & (1u << row)) ? '#' : '.';
        else appendUtf8(line, halfBlock(columns[c], row));
    }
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
    for (int from = 0; from < lit; from += style.width) {
        const int count = lit - from < style.width ? lit - from : style.width;
        out += rulerLine(section, from, count, style.width) + "\n";
        for (int row = 0; row < rows; ++row) out += bandRow(columns + from, count, row, style) + "\n";
    }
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
