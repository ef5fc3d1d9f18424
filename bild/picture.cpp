/*
 * Draws sections into an RGB buffer and packs that buffer as PNG in memory. drawPicture first asks
 * layoutOf for the size, then goes down the page with a running y: label, then ruler and LED band
 * for each stretch of columns, then a line for the dark rest. Both must add the same heights in
 * the same cases, or the end of the picture is cut off or left empty. Everything drawn goes
 * through plot, which clips at the edges. encodePng needs only the finished Picture.
 */
#include "bild/picture.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

#include "bild/labelFont.h"
#include "bild/view.h"

namespace vikoran::bild {

namespace {

constexpr Colour labelInk{215, 215, 205};
constexpr Colour rulerInk{130, 130, 125};
constexpr Colour markOff{70, 60, 0};
constexpr Colour markOn{255, 220, 40};

constexpr int labelScale = 2;        // picture pixels per font pixel in labels
constexpr int rulerTextScale = 1;
constexpr int pictureTickEvery = 64;
// Text is 8 font pixels high, so a label takes 8 * 2 + 6 = 22 picture pixels and a ruler 4 + 8 + 2
// = 14.
constexpr int labelHeight = 8 * labelScale + 6;
constexpr int rulerHeight = 4 + 8 * rulerTextScale + 2;
constexpr int bandHeight = pixelRows * ledPitch;
constexpr int bandGap = 8;
constexpr int sectionGap = 14;

// Pixels outside the picture are dropped, so callers may draw past an edge without checking.
void plot(Picture &p, int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    std::uint8_t *px = &p.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 3];
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
}

// Must advance as drawText does: one empty column after each glyph, the last included, and nothing
// for a code without a glyph.
int textWidth(const std::string &text, int scale) {
    int width = 0;
    for (unsigned char c : text)
        if (const LabelGlyph *g = labelGlyph(c)) width += (g->width + 1) * scale;
    return width;
}

// Each byte of the text is one glyph code. A glyph column holds its top pixel in bit 0, and each
// font pixel becomes a square of scale by scale.
void drawText(Picture &p, int x, int y, const std::string &text, int scale, Colour ink) {
    for (unsigned char c : text) {
        const LabelGlyph *g = labelGlyph(c);
        if (!g) continue;
        for (int col = 0; col < g->width; ++col)
            for (int row = 0; row < 8; ++row)
                if (labelColumns[g->offset + static_cast<std::uint32_t>(col)] & (1u << row))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) plot(p, x + col * scale + dx, y + row * scale + dy, ink);
        x += (g->width + 1) * scale;
    }
}

// Pixels that ledCovers rejects are not touched; the panel colour laid down beforehand shows there
// as gap and rounded corners.
void drawLed(Picture &p, int x, int y, bool lit, bool marked) {
    const Colour on = marked ? markOn : ledOnColour;
    const Colour off = marked ? markOff : ledOffColour;
    for (int dy = 0; dy < ledPitch; ++dy)
        for (int dx = 0; dx < ledPitch; ++dx)
            if (ledCovers(dx, dy)) plot(p, x + dx, y + dy, lit ? on : off);
}

// Ticks fill the lowest three rows of the ruler, 11 to 13, just above the LEDs, while the text
// stands in rows 0 to 7.
void drawRuler(Picture &p, int x, int y, int section, int from, int count) {
    const std::vector<RulerMark> marks = rulerMarks(section, from, count, pictureTickEvery);
    for (const RulerMark &mark : marks)
        for (int dy = 0; dy < 3; ++dy)
            plot(p, x + mark.offset * ledPitch, y + rulerHeight - 1 - dy, mark.block ? labelInk : rulerInk);
    // Texts where they fit without touching another, block starts first.
    std::vector<std::pair<int, int>> used;
    // Two passes over the same marks let block starts claim their room before the ordinary ticks,
    // which are left without text where they would collide.
    for (bool blocks : {true, false})
        for (const RulerMark &mark : marks) {
            if (mark.block != blocks) continue;
            int start = x + mark.offset * ledPitch + 2;
            const int length = textWidth(mark.text, rulerTextScale) + 4;
            const int limit = p.width - pictureMargin / 2;
            // With a limit of 1018, a text 30 wide starting at 1000 moves to 988. It never moves
            // left of the band, and is dropped below if it still does not fit.
            if (blocks && start + length > limit) start = std::max(x, limit - length);  // a block start near the end: text to its left
            const int end = start + length;
            if (end > limit) continue;
            bool clash = false;
            // The ranges exclude their end, so texts that merely meet do not clash.
            for (auto [a, b] : used) clash = clash || (start < b && a < end);
            if (clash) continue;
            used.push_back({start, end});
            drawText(p, start, y, mark.text, rulerTextScale, blocks ? labelInk : rulerInk);
        }
}

struct Layout {
    int bandColumns;
    int height;
    int widest;  // picture pixels the widest line needs
};

// Rounds up: 1025 columns at 1024 per band make 2 bands, and 0 columns make none. bandColumns must
// be above zero.
int bandsOf(int lit, int bandColumns) { return (lit + bandColumns - 1) / bandColumns; }

// The columns drawn: up to the last lit one, and at least to the last marked.
int shownLength(const std::uint8_t *image, int section, const std::uint8_t *marks) {
    int length = litLength(image, section);
    if (!marks) return length;
    const SectionLayout &layout = sectionLayout[section];
    // c is a length, so the column tested is c - 1. Going down from the capacity, the first mark
    // found is the last one, and marks inside the lit part change nothing.
    for (int c = layout.capacity; c > length; --c)
        if (marks[layout.address + c - 1]) return c;
    return length;
}

Layout layoutOf(const std::uint8_t *image, const std::vector<int> &sections, int bandColumns,
                const std::uint8_t *marks) {
    Layout layout{1, pictureMargin * 2, 0};
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const int section = sections[i];
        const int lit = shownLength(image, section, marks);
        // Keeps the widest band of all the sections, capped at bandColumns, so short sections give
        // a narrow picture.
        if (lit > layout.bandColumns) layout.bandColumns = lit < bandColumns ? lit : bandColumns;
        layout.height += labelHeight + bandsOf(lit, bandColumns) * (rulerHeight + bandHeight + bandGap);
        if (lit < sectionLayout[section].capacity) layout.height += 8 * rulerTextScale + bandGap;
        if (i > 0) layout.height += sectionGap;
        int label = textWidth(sectionLabel(section), labelScale);
        // Measured with the full capacity, the largest count this line can show, rather than the
        // actual dark count.
        int dark = textWidth(darkSummary(sectionLayout[section].capacity), rulerTextScale);
        layout.widest = std::max({layout.widest, label, dark});
    }
    return layout;
}

}  // namespace

Picture drawPicture(const std::uint8_t *image, const std::vector<int> &sections, int bandColumns,
                    const std::uint8_t *marks) {
    const Layout layout = layoutOf(image, sections, bandColumns, marks);
    Picture p;
    p.width = pictureMargin * 2 + std::max(layout.bandColumns * ledPitch, layout.widest);
    p.height = layout.height;
    p.rgb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    // The whole panel is painted first because drawing leaves gaps, margins and LED corners alone.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) plot(p, x, y, panelColour);
    int y = pictureMargin;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const int section = sections[i];
        if (i > 0) y += sectionGap;
        drawText(p, pictureMargin, y, sectionLabel(section), labelScale, labelInk);
        y += labelHeight;
        const std::uint8_t *columns = image + sectionLayout[section].address;
        const int lit = shownLength(image, section, marks);
        // Marks are indexed by image address, so they are shifted like the columns and both can be
        // read with the same index.
        const std::uint8_t *marked = marks ? marks + sectionLayout[section].address : nullptr;
        for (int from = 0; from < lit; from += bandColumns) {
            const int count = std::min(bandColumns, lit - from);
            drawRuler(p, pictureMargin, y, section, from, count);
            y += rulerHeight;
            for (int c = 0; c < count; ++c) {
                const bool mark = marked && marked[from + c];
                for (int row = 0; row < pixelRows; ++row)
                    drawLed(p, pictureMargin + c * ledPitch, y + row * ledPitch, columns[from + c] & pixelMask(row), mark);
                // The bar takes rows 1 to 5 of the 8 pixel gap under the band, clear of the LEDs
                // above and of what follows. It is 4 pixels wide, so neighbouring marks stay
                // apart.
                for (int dy = 1; mark && dy < bandGap - 2; ++dy)
                    for (int dx = 0; dx < ledPitch - 1; ++dx) plot(p, pictureMargin + c * ledPitch + dx, y + bandHeight + dy, markOn);
            }
            y += bandHeight + bandGap;
        }
        if (lit < sectionLayout[section].capacity) {
            drawText(p, pictureMargin, y, darkSummary(sectionLayout[section].capacity - lit), rulerTextScale, rulerInk);
            y += 8 * rulerTextScale + bandGap;
        }
    }
    return p;
}

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but with a null callback libpng would use its default, which treats
// the io pointer as a FILE.
void noFlush(png_structp) {}

// libpng reports its errors by longjmp; nothing with a destructor may be
// created between the setjmp and the end.
bool encodeRows(png_structp png, png_infop info, const Picture &picture, std::vector<png_bytep> &rows) {
    // An error in any libpng call below returns here with a nonzero value. The caller owns png,
    // info and rows, and so cleans up in either case.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

// After a failure out may hold part of a PNG, so it is usable only when the result is true.
bool encodePng(const Picture &picture, std::vector<std::uint8_t> &out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    // The row pointers lead straight into picture.rgb, without a copy. The cast is needed because
    // libpng's row type is not const.
    for (int y = 0; y < picture.height; ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(&picture.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) * 3]);
    // Room for more than the compressed picture can take: the writer called
    // from inside libpng then never has to ask for memory.
    out.reserve(picture.rgb.size() + static_cast<std::size_t>(picture.height) * 16 + 4096);
    png_set_write_fn(png, &out, appendBytes, noFlush);
    const bool ok = encodeRows(png, info, picture, rows);
    // Reached after success and failure alike, since encodeRows turns the longjmp into a plain
    // return; it frees both structures.
    png_destroy_write_struct(&png, &info);
    return ok;
}

}  // namespace vikoran::bild
