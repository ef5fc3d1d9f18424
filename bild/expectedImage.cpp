/*
 * Builds what a chip should hold from a compiled source, and tells which character of its texts
 * lies at an address. compileExpected runs the compiler in memory, copies the image and lets
 * takeSections note the codes, glyph widths and spacing of the sections; sectionsOfImage sets up
 * two bare sections when only an image is known. placeOf walks those widths, so one of the two
 * must have filled the sections first.
 */
#include "bild/expectedImage.h"

#include <cstring>
#include <unordered_map>

#include "common/sections.h"
#include "compiler/zedrapin.h"

namespace vikoran::bild {

namespace {

// The lines of the compiler's report that tell why no image came out:
// its diagnostics, a missing glyph, a section too long, a file not opened.
std::string complaint(const zedrapin::CompileResult &result) {
    std::string text;
    for (const zedrapin::ReportLine &line : result.report)
        if (line.stream == zedrapin::ConsoleStream::err) text += line.text + "\n";
    // The error stream is already taken whole; this pass picks the telling lines from the rest,
    // and the break keeps a line with two of the phrases from being added twice.
    for (const zedrapin::ReportLine &line : result.report) {
        if (line.stream == zedrapin::ConsoleStream::err) continue;
        for (const char *sign : {"zu lang", "nicht in Zeichentabelle", "Error:", "konnte nicht"})
            if (line.text.find(sign) != std::string::npos) {
                text += line.text + "\n";
                break;
            }
    }
    return text;
}

WrittenSection writtenSection(const zedrapin::CompileResult &result, const std::unordered_map<char32_t, std::uint16_t> &widths,
                              int index) {
    WrittenSection written;
    written.section = index;
    const zedrapin::CompiledSection &section = result.sections[index];
    if (!section.hasText) return written;
    written.hasText = true;
    written.text = section.text;
    written.codes.assign(section.codes.begin(), section.codes.end());
    written.spacing = section.spacing;
    // at() throws for a code that has no glyph, so this counts on a compile that succeeded.
    for (char32_t code : section.codes) written.widths.push_back(widths.at(code));
    return written;
}

// The sections in the order the image writer lays them out.
void takeSections(const zedrapin::CompileResult &result, ExpectedImage &expected) {
    std::unordered_map<char32_t, std::uint16_t> widths;  // of the glyph that draws each code: the newest
    // emplace leaves an existing entry alone, so the first glyph listed for a code gives its
    // width.
    for (const zedrapin::CompiledGlyph &g : result.glyphs) widths.emplace(g.code, static_cast<std::uint16_t>(g.columns.size()));
    expected.sections.clear();
    for (int half = 0; half < halfCount; ++half) {
        const int whole = wholeHalfSection(half);
        if (result.sections[whole].hasText) {
            expected.sections.push_back(writtenSection(result, widths, whole));
            continue;
        }
        for (int i = 0; i < blocksPerHalf; ++i)
            expected.sections.push_back(writtenSection(result, widths, firstBlockOf(half) + i));
    }
}

}  // namespace

// Leaves the bytes alone. Without widths, placeOf answers index -1 for an address in either half.
void sectionsOfImage(ExpectedImage &expected) {
    expected.fromSource = false;
    expected.sections.assign(2, WrittenSection{});
    expected.sections[0].section = sectionText1;
    expected.sections[1].section = sectionText2;
}

// Draws the image as zedrapin would, with the source read by its whole path.
bool compileExpected(const std::string &name, bool utf8, ExpectedImage &expected, std::string &problem) {
    zedrapin::CompileOptions options;
    options.goal = zedrapin::CompileGoal::check;
    options.utf8 = utf8;
    options.keep = true;
    const zedrapin::CompileResult result = zedrapin::compileSources({zedrapin::CompileSource::file, name, {}}, options);
    // On failure only problem is written; expected stays as it was.
    if (result.status != 0) {
        problem = complaint(result);
        return false;
    }
    std::memcpy(expected.bytes, result.image, imageSize);
    expected.fromSource = true;
    takeSections(result, expected);
    return true;
}

// The result points into expected.sections and is good only while that vector is unchanged. With
// widths 5 and 3 and spacing 1, offset 5 is spacing column 0 of character 0, and offset 6 is glyph
// column 0 of character 1.
TextPlace placeOf(const ExpectedImage &expected, std::uint32_t address) {
    TextPlace place{nullptr, -1, -1, -1};
    for (const WrittenSection &written : expected.sections) {
        const SectionLayout &layout = sectionLayout[written.section];
        if (address < layout.address || address >= layout.address + layout.capacity) continue;
        place.written = &written;
        std::uint32_t at = layout.address;
        for (std::size_t i = 0; i < written.widths.size(); ++i) {
            const std::uint32_t next = at + written.widths[i] + written.spacing;
            if (address < next) {
                place.index = static_cast<long>(i);
                const std::uint32_t column = address - at;
                if (column < written.widths[i]) place.column = static_cast<int>(column);
                else place.spaceColumn = static_cast<int>(column - written.widths[i]);
                return place;
            }
            at = next;
        }
        return place;
    }
    return place;
}

}  // namespace vikoran::bild
