#include "bild/reading.h"

#include <cstdlib>
#include <cstring>
#include <tuple>
#include <unordered_map>

namespace vikoran::bild {

bool operator<(const Cost &a, const Cost &b) {
    return std::tie(a.unknown, a.own, a.characters, a.preference, a.darkEdges) <
           std::tie(b.unknown, b.own, b.characters, b.preference, b.darkEdges);
}

Cost operator+(const Cost &a, const Cost &b) {
    return {a.unknown + b.unknown, a.own + b.own, a.characters + b.characters, a.preference + b.preference,
            a.darkEdges + b.darkEdges, a.blankLookalikes + b.blankLookalikes};
}

namespace {

constexpr char32_t blankLookalike = 255;  // drawn dark, as the blank is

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

// Where the glyphs of a font stand in a run of columns: for each position,
// the glyphs whose columns match there (as far as the run goes). Found once
// per half and font, and shared by every spacing and both layouts.
struct GlyphMatches {
    std::vector<std::uint32_t> first;   // per position, and one more: where its glyphs begin in glyphs
    std::vector<std::uint32_t> glyphs;  // indexes into the font's glyphs
    std::vector<std::int64_t> preference;  // per glyph of the font
};

GlyphMatches findMatches(const std::uint8_t *columns, std::size_t count, const Font *font) {
    GlyphMatches matches;
    matches.first.assign(count + 1, 0);
    if (!font) return matches;
    // The glyphs by their first column, so that each position tries only those that can start there.
    std::vector<std::uint32_t> byFirst[256];
    for (std::size_t i = 0; i < font->glyphs.size(); ++i) {
        byFirst[font->glyphs[i].columns[0]].push_back(static_cast<std::uint32_t>(i));
        matches.preference.push_back(preferenceOf(static_cast<int>(font->glyphs[i].code)));
    }
    for (std::size_t p = 0; p < count; ++p) {
        matches.first[p] = static_cast<std::uint32_t>(matches.glyphs.size());
        for (std::uint32_t g : byFirst[columns[p]]) {
            const std::vector<std::uint8_t> &shape = font->glyphs[g].columns;
            if (p + shape.size() <= count && std::memcmp(columns + p, shape.data(), shape.size()) == 0)
                matches.glyphs.push_back(g);
        }
    }
    matches.first[count] = static_cast<std::uint32_t>(matches.glyphs.size());
    return matches;
}

// The matches of a section that starts at this position of the run they were found in.
struct MatchView {
    const GlyphMatches *matches;
    std::size_t offset;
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
void darkRuns(const std::uint8_t *columns, std::size_t count, std::vector<std::uint32_t> &runs) {
    runs.assign(count + 1, 0);
    for (std::size_t p = count; p-- > 0;) runs[p] = columns[p] == 0 ? runs[p + 1] + 1 : 0;
}

// The search's arrays, kept from one reading to the next.
struct SearchArrays {
    std::vector<std::uint32_t> dark;
    std::vector<Step> atBoundary, inPiece;
};
SearchArrays search;

inline void relax(Step &target, const Cost &cost, From from, std::size_t previous, int glyph = -1) {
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
            reversed.push_back({step.previous, static_cast<std::uint16_t>(g.columns.size()), static_cast<int>(g.code)});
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

bool readWithMatches(const std::uint8_t *columns, std::size_t count, int spacing, const Font *font,
                     const MatchView &view, SectionReading &reading) {
    const std::size_t s = static_cast<std::size_t>(spacing);
    std::size_t trailingDark = 0;
    while (trailingDark < count && columns[count - 1 - trailingDark] == 0) ++trailingDark;
    if (s > trailingDark) return false;  // the last character's spacing would not fit
    std::vector<std::uint32_t> &dark = search.dark;
    darkRuns(columns, count, dark);
    std::vector<Step> &atBoundary = search.atBoundary, &inPiece = search.inPiece;
    atBoundary.assign(count + 1, Step{});
    inPiece.assign(count + 1, Step{});
    const std::uint32_t *first = view.matches->first.data() + view.offset;
    const std::uint32_t *matched = view.matches->glyphs.data();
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
        for (std::uint32_t m = first[p]; m < first[p + 1]; ++m) {
            const int g = static_cast<int>(matched[m]);
            const FontGlyph &glyph = font->glyphs[static_cast<std::size_t>(g)];
            const std::size_t w = glyph.columns.size();
            if (p + w + s > count || dark[p + w] < s) continue;
            relax(atBoundary[p + w + s],
                  here + Cost{0, 0, 1, view.matches->preference[matched[m]], 0, glyph.code == blankLookalike},
                  From::glyph, p, g);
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

bool complete(const SectionReading &reading) { return reading.cost.unknown == 0 && reading.cost.own == 0; }

// Where the font's glyphs explain every column at several spacings, the
// smallest spacing wins: "3 2 1" at spacing 1 stays that, not "321" at a
// spacing that swallows the blanks. Spacing 0 comes last among them: a
// text at the spacing of the font's blank reads at spacing 0 too, with a
// blank after every character. Otherwise, among readings equally good in
// the rest, the spacing nearest the one wished for wins, and fewer
// characters come first.
int spacingRank(int spacing) { return spacing == 0 ? spacingLimit + 1 : spacing; }

bool readsBetter(const SectionReading &a, const SectionReading &b, int wishedSpacing) {
    if (complete(a) && complete(b) && a.cost.blankLookalikes != b.cost.blankLookalikes)
        return a.cost.blankLookalikes < b.cost.blankLookalikes;
    if (complete(a) && complete(b) && a.spacing != b.spacing) return spacingRank(a.spacing) < spacingRank(b.spacing);
    const int distanceA = std::abs(a.spacing - wishedSpacing), distanceB = std::abs(b.spacing - wishedSpacing);
    return std::tie(a.cost.unknown, a.cost.own, a.cost.characters, distanceA, a.cost.preference, a.cost.darkEdges) <
           std::tie(b.cost.unknown, b.cost.own, b.cost.characters, distanceB, b.cost.preference, b.cost.darkEdges);
}

SectionReading bestWithFont(const std::uint8_t *columns, std::size_t count, const Font *font, int wishedSpacing,
                            const MatchView &view) {
    SectionReading best;
    bool found = false;
    int order[spacingLimit + 3] = {wishedSpacing, 1};
    for (int s = 0; s <= spacingLimit; ++s) order[s + 2] = s;
    for (int i = 0; i < spacingLimit + 3; ++i) {
        const int s = order[i];
        if (i >= 2 && (s == wishedSpacing || s == 1)) continue;  // read already
        if (i == 1 && wishedSpacing == 1) continue;
        SectionReading reading;
        if (!readWithMatches(columns, count, s, font, view, reading)) continue;
        bool better = !found || (fitsString(reading) && !fitsString(best)) ||
                      (fitsString(reading) == fitsString(best) && readsBetter(reading, best, wishedSpacing));
        if (better) best = reading;
        found = true;
    }
    return best;  // spacing 0 always reads, so something was found
}

const GlyphMatches noMatches = [] {
    GlyphMatches none;
    none.first.assign(halfSize + 1, 0);
    return none;
}();

bool readPlainly(const std::uint8_t *columns, std::size_t count, int spacing, SectionReading &reading) {
    return readWithMatches(columns, count, spacing, nullptr, {&noMatches, 0}, reading);
}

SectionReading bestReading(const std::uint8_t *columns, std::size_t count, const Font *font, int wishedSpacing,
                           const MatchView &view);

// A section whose last columns are erased (0xFF, as an unprogrammed part of
// a chip reads) cannot end with a spacing: it is read at spacing 0, its text
// as read without the tail, each gap of the text's spacing as a character
// (the font's blank where it is as wide), the tail in wide pieces.
bool readErasedTail(const std::uint8_t *columns, std::size_t count, const Font *font, int wishedSpacing,
                    const MatchView &view, SectionReading &reading) {
    std::size_t tail = 0;
    while (tail < count && columns[count - 1 - tail] == 0xFF) ++tail;
    if (tail == 0 || tail == count || !font) return false;
    const std::size_t bodyEnd = count - tail;
    const SectionReading body = bestReading(columns, bodyEnd, font, wishedSpacing, view);
    if (body.knownColumns == 0 || body.cost.unknown > 0) return false;
    int blank = -1;
    for (std::size_t g = 0; g < font->glyphs.size(); ++g) {
        const std::vector<std::uint8_t> &shape = font->glyphs[g].columns;
        if (static_cast<int>(shape.size()) == body.spacing && allDark(shape.data(), shape.size()) &&
            font->glyphs[g].code != blankLookalike)
            blank = static_cast<int>(font->glyphs[g].code);
    }
    std::vector<Piece> pieces;
    std::size_t at = 0;
    auto darkUpTo = [&](std::size_t end) {
        for (; at < end; at += pieceLimit) {
            const std::size_t width = end - at < pieceLimit ? end - at : pieceLimit;
            pieces.push_back({static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(width), -1});
        }
        at = end;
    };
    for (const Piece &piece : body.pieces) {
        pieces.push_back(piece);
        at = piece.start + piece.width;
        if (body.spacing == 0) continue;
        if (blank >= 0) pieces.push_back({static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(body.spacing), blank});
        else pieces.push_back({static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(body.spacing), -1});
        at += static_cast<std::size_t>(body.spacing);
    }
    darkUpTo(bodyEnd);
    std::int64_t tailPieces = 0;
    for (; at < count; at += pieceLimit, ++tailPieces) {
        const std::size_t width = count - at < pieceLimit ? count - at : pieceLimit;
        pieces.push_back({static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(width), -1});
    }
    if (pieces.size() > textLimit) return false;
    reading = SectionReading{};
    reading.spacing = 0;
    reading.pieces = pieces;
    summarise(reading);
    reading.cost.own -= tailPieces;  // the chip's erased cells, not shapes the text lacks
    return true;
}

SectionReading bestReading(const std::uint8_t *columns, std::size_t count, const Font *font, int wishedSpacing,
                           const MatchView &view) {
    SectionReading best = bestWithFont(columns, count, font, wishedSpacing, view);
    SectionReading erased;
    // An erased tail is the chip's, not the text's: the text before it wins
    // over any reading of the tail by the font's solid glyphs.
    if (font && readErasedTail(columns, count, font, wishedSpacing, view, erased)) return erased;
    // Where the font explains less than it leaves over, its few matches
    // would only scatter the columns: read them as columns of their own.
    if (font && best.knownColumns < best.unknownColumns)
        best = bestWithFont(columns, count, nullptr, wishedSpacing, {&noMatches, 0});
    // Too many characters for one string: wide glyphs of their own at spacing 0.
    if (!fitsString(best)) readPlainly(columns, count, 0, best);
    return best;
}

}  // namespace

bool readSection(const std::uint8_t *columns, std::size_t count, int spacing, const Font *font,
                 SectionReading &reading) {
    const GlyphMatches matches = findMatches(columns, count, font);
    return readWithMatches(columns, count, spacing, font, {&matches, 0}, reading);
}

SectionReading bestSectionReading(const std::uint8_t *columns, std::size_t count, const Font *font,
                                  int wishedSpacing) {
    const GlyphMatches matches = findMatches(columns, count, font);
    return bestReading(columns, count, font, wishedSpacing, {&matches, 0});
}

namespace {

HalfReading wholeHalf(const std::uint8_t *image, int half, const Font *font, int wishedSpacing,
                      const GlyphMatches &matches) {
    HalfReading reading;
    reading.whole = true;
    const int section = wholeHalfSection(half);
    SectionReading text = bestReading(image + halfStart(half), halfSize, font, wishedSpacing, {&matches, 0});
    text.section = section;
    reading.cost = text.cost;
    reading.sections.push_back(text);
    return reading;
}

HalfReading blockHalf(const std::uint8_t *image, int half, const Font *font, int wishedSpacing,
                      const GlyphMatches &matches) {
    HalfReading reading;
    for (int b = firstBlockOf(half); b < firstBlockOf(half) + blocksPerHalf; ++b) {
        const std::uint8_t *columns = image + sectionLayout[b].address;
        if (allDark(columns, sectionLayout[b].capacity)) continue;
        // A glyph found across the block's end is passed over: it would not fit.
        const MatchView view{&matches, sectionLayout[b].address - static_cast<std::size_t>(halfStart(half))};
        SectionReading text = bestReading(columns, sectionLayout[b].capacity, font, wishedSpacing, view);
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
    const GlyphMatches matches = findMatches(image + halfStart(half), halfSize, font);
    HalfReading whole = wholeHalf(image, half, font, 1, matches);
    HalfReading blocks = blockHalf(image, half, font, 1, matches);
    return blocks.cost < whole.cost ? blocks : whole;
}

HalfReading plainHalf(const std::uint8_t *image, int half) {
    HalfReading reading;
    if (allDark(image + halfStart(half), halfSize)) return reading;
    reading.whole = true;
    SectionReading text;
    readPlainly(image + halfStart(half), halfSize, 0, text);
    text.section = wholeHalfSection(half);
    reading.cost = text.cost;
    reading.sections.push_back(text);
    return reading;
}

}  // namespace vikoran::bild
