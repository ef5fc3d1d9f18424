#include "reading.h"

#include <cstdlib>
#include <cstring>
#include <tuple>

bool operator<(const Cost &a, const Cost &b) {
    return std::tie(a.unknown, a.own, a.characters, a.preference, a.darkEdges) <
           std::tie(b.unknown, b.own, b.characters, b.preference, b.darkEdges);
}

Cost operator+(const Cost &a, const Cost &b) {
    return {a.unknown + b.unknown, a.own + b.own, a.characters + b.characters, a.preference + b.preference,
            a.darkEdges + b.darkEdges};
}

namespace {

// Among glyphs that look the same the likeliest character wins: letters,
// then digits, then the blank, then other signs, then the rest.
std::int64_t preferenceOf(int code) {
    static const unsigned char germanLetters[] = {132, 148, 129, 142, 153, 154, 225};
    int rank = 5;
    if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) rank = 0;
    else if (code >= '0' && code <= '9') rank = 1;
    else if (code == ' ') rank = 2;
    else if (code > ' ' && code < 127) rank = 3;
    for (unsigned char letter : germanLetters)
        if (code == letter) rank = 0;
    return rank * 256 + code;
}

// The glyphs of a font by their first column, so that each position tries
// only those that can start there.
struct GlyphIndex {
    std::vector<int> byFirst[256];
    explicit GlyphIndex(const Font *font) {
        if (!font) return;
        for (std::size_t i = 0; i < font->glyphs.size(); ++i)
            byFirst[font->glyphs[i].columns[0]].push_back(static_cast<int>(i));
    }
};

enum class From : std::uint8_t { none, glyph, pieceEnd, pieceStart, pieceExtend };

struct Step {
    bool reached = false;
    Cost cost;
    From from = From::none;
    int glyph = -1;        // for From::glyph
    std::uint16_t previous = 0;  // position the step came from
};

// Dark columns from each position on, so that "s dark columns follow" is one look.
std::vector<std::uint32_t> darkRuns(const std::uint8_t *columns, std::size_t count) {
    std::vector<std::uint32_t> runs(count + 1, 0);
    for (std::size_t p = count; p-- > 0;) runs[p] = columns[p] == 0 ? runs[p + 1] + 1 : 0;
    return runs;
}

void relax(Step &target, const Cost &cost, From from, std::size_t previous, int glyph = -1) {
    if (target.reached && !(cost < target.cost)) return;
    target = {true, cost, from, glyph, static_cast<std::uint16_t>(previous)};
}

// Walks the steps back from the end and lists the characters in order.
std::vector<Piece> piecesOf(const std::vector<Step> &atBoundary, const std::vector<Step> &inPiece,
                            std::size_t end, int spacing, const Font *font) {
    std::vector<Piece> reversed;
    std::size_t p = end;
    while (p > 0) {
        const Step &step = atBoundary[p];
        if (step.from == From::glyph) {
            const FontGlyph &g = font->glyphs[static_cast<std::size_t>(step.glyph)];
            reversed.push_back({step.previous, static_cast<std::uint16_t>(g.columns.size()), g.code});
            p = step.previous;
            continue;
        }
        // The end of a run of columns of their own: find where it started.
        std::size_t q = p - static_cast<std::size_t>(spacing);
        const std::size_t runEnd = q;
        while (inPiece[q].from == From::pieceExtend) --q;
        const std::size_t runStart = q - 1;
        reversed.push_back({static_cast<std::uint16_t>(runStart), static_cast<std::uint16_t>(runEnd - runStart), -1});
        p = runStart;
    }
    return {reversed.rbegin(), reversed.rend()};
}

// At spacing 0 a long run of columns of their own becomes several glyphs of
// a readable width.
void cutLongRuns(std::vector<Piece> &pieces) {
    std::vector<Piece> cut;
    for (const Piece &piece : pieces) {
        if (piece.code >= 0 || piece.width <= pieceLimit) {
            cut.push_back(piece);
            continue;
        }
        for (int offset = 0; offset < piece.width; offset += pieceLimit) {
            int width = piece.width - offset < pieceLimit ? piece.width - offset : pieceLimit;
            cut.push_back({static_cast<std::uint16_t>(piece.start + offset), static_cast<std::uint16_t>(width), -1});
        }
    }
    pieces = cut;
}

// Counts again after cutting long runs.
void summarise(SectionReading &reading) {
    reading.knownColumns = 0;
    reading.unknownColumns = 0;
    reading.cost.own = 0;
    for (const Piece &piece : reading.pieces) {
        (piece.code >= 0 ? reading.knownColumns : reading.unknownColumns) += piece.width;
        reading.cost.own += piece.code < 0;
    }
    reading.cost.characters = static_cast<std::int64_t>(reading.pieces.size());
}

bool readWithIndex(const std::uint8_t *columns, std::size_t count, int spacing, const Font *font,
                   const GlyphIndex &index, SectionReading &reading) {
    const std::vector<std::uint32_t> dark = darkRuns(columns, count);
    const std::size_t s = static_cast<std::size_t>(spacing);
    std::size_t trailingDark = 0;
    while (trailingDark < count && columns[count - 1 - trailingDark] == 0) ++trailingDark;
    if (s > trailingDark) return false;  // the last character's spacing would not fit
    std::vector<Step> atBoundary(count + 1), inPiece(count + 1);
    atBoundary[0].reached = true;
    for (std::size_t p = 0; p <= count; ++p) {
        // A run of columns of their own may end here when the spacing follows.
        if (inPiece[p].reached && dark[p] >= s && p + s <= count)
            relax(atBoundary[p + s], inPiece[p].cost + Cost{0, 0, 0, 0, columns[p - 1] == 0}, From::pieceEnd, p);
        if (inPiece[p].reached && p < count)
            relax(inPiece[p + 1], inPiece[p].cost + Cost{1, 0, 0, 0, 0}, From::pieceExtend, p);
        if (!atBoundary[p].reached || p == count) continue;
        const Cost here = atBoundary[p].cost;
        relax(inPiece[p + 1], here + Cost{1, 1, 1, 0, columns[p] == 0}, From::pieceStart, p);
        if (!font) continue;
        for (int g : index.byFirst[columns[p]]) {
            const FontGlyph &glyph = font->glyphs[static_cast<std::size_t>(g)];
            const std::size_t w = glyph.columns.size();
            if (p + w + s > count || dark[p + w] < s) continue;
            if (std::memcmp(columns + p, glyph.columns.data(), w) != 0) continue;
            relax(atBoundary[p + w + s], here + Cost{0, 0, 1, preferenceOf(glyph.code), 0}, From::glyph, p, g);
        }
    }
    // The text ends where only dark columns follow: the zero fill.
    std::size_t end = count + 1;
    for (std::size_t p = 0; p <= count; ++p) {
        if (!atBoundary[p].reached || dark[p] != count - p) continue;
        if (end > count || atBoundary[p].cost < atBoundary[end].cost) end = p;
    }
    if (end > count) return false;
    reading.spacing = spacing;
    reading.pieces = piecesOf(atBoundary, inPiece, end, spacing, font);
    if (spacing == 0) cutLongRuns(reading.pieces);
    reading.cost = atBoundary[end].cost;
    summarise(reading);
    return true;
}

bool fitsString(const SectionReading &reading) { return reading.pieces.size() <= textLimit; }

bool allDark(const std::uint8_t *columns, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (columns[i]) return false;
    return true;
}

// Among readings that are equally good otherwise, the spacing nearest the
// one wished for wins. Fewer characters come first: a text at the spacing
// of the font's blank reads at spacing 0 too, with a blank after every
// character. (The reverse case, "3 2 1" at spacing 1, then reads as "321"
// at a spacing that swallows the blanks.)
bool readsBetter(const SectionReading &a, const SectionReading &b, int wishedSpacing) {
    const int distanceA = std::abs(a.spacing - wishedSpacing), distanceB = std::abs(b.spacing - wishedSpacing);
    return std::tie(a.cost.unknown, a.cost.own, a.cost.characters, distanceA, a.cost.preference, a.cost.darkEdges) <
           std::tie(b.cost.unknown, b.cost.own, b.cost.characters, distanceB, b.cost.preference, b.cost.darkEdges);
}

SectionReading bestWithFont(const std::uint8_t *columns, std::size_t count, const Font *font, int wishedSpacing) {
    const GlyphIndex index(font);
    SectionReading best;
    bool found = false;
    int order[spacingLimit + 3] = {wishedSpacing, 1};
    for (int s = 0; s <= spacingLimit; ++s) order[s + 2] = s;
    for (int s : order) {
        SectionReading reading;
        if (!readWithIndex(columns, count, s, font, index, reading)) continue;
        bool better = !found || (fitsString(reading) && !fitsString(best)) ||
                      (fitsString(reading) == fitsString(best) && readsBetter(reading, best, wishedSpacing));
        if (better) best = reading;
        found = true;
    }
    return best;  // spacing 0 always reads, so something was found
}

}  // namespace

bool readSection(const std::uint8_t *columns, std::size_t count, int spacing, const Font *font,
                 SectionReading &reading) {
    return readWithIndex(columns, count, spacing, font, GlyphIndex(font), reading);
}

SectionReading bestSectionReading(const std::uint8_t *columns, std::size_t count, const Font *font,
                                  int wishedSpacing) {
    SectionReading best = bestWithFont(columns, count, font, wishedSpacing);
    // Where the font explains less than it leaves over, its few matches
    // would only scatter the columns: read them as columns of their own.
    if (font && best.knownColumns < best.unknownColumns) best = bestWithFont(columns, count, nullptr, wishedSpacing);
    // Too many characters for one string: wide glyphs of their own at spacing 0.
    if (!fitsString(best)) readSection(columns, count, 0, nullptr, best);
    return best;
}

namespace {

HalfReading wholeHalf(const std::uint8_t *image, int half, const Font *font, int wishedSpacing) {
    HalfReading reading;
    reading.whole = true;
    const int section = wholeHalfSection(half);
    SectionReading text = bestSectionReading(image + halfStart(half), halfSize, font, wishedSpacing);
    text.section = section;
    reading.cost = text.cost;
    reading.sections.push_back(text);
    return reading;
}

HalfReading blockHalf(const std::uint8_t *image, int half, const Font *font, int wishedSpacing) {
    HalfReading reading;
    for (int b = firstBlockOf(half); b < firstBlockOf(half) + blocksPerHalf; ++b) {
        const std::uint8_t *columns = image + sectionLayout[b].address;
        if (allDark(columns, sectionLayout[b].capacity)) continue;
        SectionReading text = bestSectionReading(columns, sectionLayout[b].capacity, font, wishedSpacing);
        text.section = b;
        wishedSpacing = text.spacing;
        reading.cost = reading.cost + text.cost;
        reading.sections.push_back(text);
    }
    return reading;
}

}  // namespace

HalfReading readHalf(const std::uint8_t *image, int half, const Font *font) {
    if (allDark(image + halfStart(half), halfSize)) return {};
    HalfReading whole = wholeHalf(image, half, font, 1);
    HalfReading blocks = blockHalf(image, half, font, 1);
    return blocks.cost < whole.cost ? blocks : whole;
}

HalfReading plainHalf(const std::uint8_t *image, int half) {
    HalfReading reading;
    if (allDark(image + halfStart(half), halfSize)) return reading;
    reading.whole = true;
    SectionReading text;
    readSection(image + halfStart(half), halfSize, 0, nullptr, text);
    text.section = wholeHalfSection(half);
    reading.cost = text.cost;
    reading.sections.push_back(text);
    return reading;
}

void drawHalf(const HalfReading &reading, const Font *font, const std::uint8_t *image, std::uint8_t *out) {
    for (const SectionReading &text : reading.sections) {
        const SectionLayout &layout = sectionLayout[text.section];
        std::size_t at = layout.address;
        const std::size_t end = at + layout.capacity;
        for (const Piece &piece : text.pieces) {
            const std::uint8_t *source = image + layout.address + piece.start;
            if (piece.code >= 0 && font)
                for (const FontGlyph &g : font->glyphs)
                    if (g.code == piece.code) source = g.columns.data();
            for (std::size_t i = 0; i < piece.width && at < end; ++i) out[at++] = source[i];
            for (int i = 0; i < text.spacing && at < end; ++i) out[at++] = 0;
        }
    }
}
