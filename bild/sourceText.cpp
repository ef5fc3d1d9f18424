#include "bild/sourceText.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/cp437.h"
#include "common/imageFormats.h"
#include "common/utf8.h"
#include "compiler/zedrapin.h"

namespace vikoran::bild {

namespace {

constexpr std::size_t literalWidth = 64;  // characters of a string literal on one line

struct Choice {
    HalfReading halves[halfCount];
    const Font *font = nullptr;
    int fontIndex = -1;
};

Cost totalCost(const Choice &choice) { return choice.halves[0].cost + choice.halves[1].cost; }

bool usesFont(const Choice &choice) {
    for (const HalfReading &half : choice.halves)
        for (const SectionReading &text : half.sections)
            for (const Piece &piece : text.pieces)
                if (piece.code >= 0) return true;
    return false;
}

bool sameGlyphs(const Font &a, const Font &b) {
    if (a.glyphs.size() != b.glyphs.size()) return false;
    for (std::size_t i = 0; i < a.glyphs.size(); ++i)
        if (a.glyphs[i].code != b.glyphs[i].code || a.glyphs[i].columns != b.glyphs[i].columns) return false;
    return true;
}

bool givenBefore(const std::vector<Font> &fonts, std::size_t f) {
    for (std::size_t e = 0; e < f; ++e)
        if (sameGlyphs(fonts[e], fonts[f])) return true;
    return false;
}

// The font whose reading explains the image best; without fonts, none. A
// font given twice is read once, the first time.
Choice chooseFont(const std::uint8_t *image, const std::vector<Font> &fonts) {
    Choice best;
    for (int h = 0; h < halfCount; ++h) best.halves[h] = readHalf(image, h, nullptr);
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        if (givenBefore(fonts, f)) continue;
        Choice choice;
        choice.font = &fonts[f];
        choice.fontIndex = static_cast<int>(f);
        for (int h = 0; h < halfCount; ++h) choice.halves[h] = readHalf(image, h, choice.font);
        if (usesFont(choice) && (!usesFont(best) || totalCost(choice) < totalCost(best))) best = choice;
    }
    if (!usesFont(best)) best.font = nullptr, best.fontIndex = -1;
    return best;
}

using Shape = std::vector<std::uint8_t>;

struct OwnGlyph {
    Shape columns;
    int code;
    std::uint16_t firstAddress;
};

struct Codes {
    std::unordered_set<int> usedByText;  // glyph codes of the font's glyphs in the texts
    std::unordered_map<std::string, int> shapes;  // the shape's bytes -> index into own
    std::vector<OwnGlyph> own;
};

const std::uint8_t *columnsOf(const std::uint8_t *image, const SectionReading &text, const Piece &piece) {
    return image + sectionLayout[text.section].address + piece.start;
}

std::string shapeKey(const std::uint8_t *image, const SectionReading &text, const Piece &piece) {
    return std::string(reinterpret_cast<const char *>(columnsOf(image, text, piece)), piece.width);
}

void collectCodes(const std::uint8_t *image, const Choice &choice, Codes &codes) {
    for (const HalfReading &half : choice.halves)
        for (const SectionReading &text : half.sections)
            for (const Piece &piece : text.pieces) {
                if (piece.code >= 0) {
                    codes.usedByText.insert(piece.code);
                    continue;
                }
                std::string key = shapeKey(image, text, piece);
                if (codes.shapes.count(key)) continue;
                codes.shapes.emplace(key, static_cast<int>(codes.own.size()));
                const std::uint8_t *start = columnsOf(image, text, piece);
                Shape shape(start, start + piece.width);
                const auto address = static_cast<std::uint16_t>(sectionLayout[text.section].address + piece.start);
                codes.own.push_back({shape, -1, address});
            }
}

bool definedByFont(const Font *font, int code) {
    if (!font) return false;
    for (const FontGlyph &g : font->glyphs)
        if (static_cast<int>(g.code) == code) return true;
    return false;
}

// Free codes for glyphs of their own: first those the font does not
// define, then those it defines but no text uses. Code 0 would end a string.
std::vector<int> freeCodes(const Codes &codes, const Font *font) {
    std::vector<int> free;
    for (int pass = 0; pass < 2; ++pass)
        for (int code = 1; code < 256; ++code)
            if (!codes.usedByText.count(code) && definedByFont(font, code) == (pass == 1)) free.push_back(code);
    return free;
}

int ownPieces(const HalfReading &half) {
    int count = 0;
    for (const SectionReading &text : half.sections)
        for (const Piece &piece : text.pieces) count += piece.code < 0;
    return count;
}

// Fits the choice into 255 codes, giving up the font for a half where
// needed; the plain form of both halves always fits.
void fitCodes(const std::uint8_t *image, Choice &choice, Codes &codes, SourceSummary &summary) {
    for (;;) {
        codes = Codes{};
        collectCodes(image, choice, codes);
        if (codes.own.size() <= freeCodes(codes, choice.font).size()) break;
        int worst = -1;
        for (int h = 0; h < halfCount; ++h)
            if (!summary.plain[h] && (worst < 0 || ownPieces(choice.halves[h]) > ownPieces(choice.halves[worst]))) worst = h;
        if (worst < 0) break;  // two plain halves need at most 128 codes
        choice.halves[worst] = plainHalf(image, worst);
        summary.plain[worst] = true;
    }
    const std::vector<int> free = freeCodes(codes, choice.font);
    for (std::size_t i = 0; i < codes.own.size(); ++i) codes.own[i].code = free[i];
}

// A glyph code as the source writes it: 0x41.
std::string byteLiteral(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// File names go into a comment: no line end or foreign byte may break it.
// A UTF-8 source shows the name's UTF-8 characters as they are.
std::string commentSafe(const std::string &text, SourceForm form = SourceForm::ascii) {
    std::string safe;
    for (std::size_t i = 0; i < text.size();) {
        char32_t value = 0;
        const std::size_t length = form == SourceForm::utf8 ? decodeUtf8(std::string_view(text).substr(i), value) : 0;
        if (length > 0 && value >= 0xA0 && value != 0x2028 && value != 0x2029) {
            safe += text.substr(i, length);
            i += length;
            continue;
        }
        const char c = text[i++];
        safe += (c >= 32 && c < 127) ? c : '?';
    }
    return safe;
}

bool isUtf8Text(const std::string &text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t value = 0;
        const std::size_t length = decodeUtf8(std::string_view(text).substr(i), value);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string escapeUnit(unsigned char c) {
    if (c == '"' || c == '\\' || c == '?') return std::string("\\") + static_cast<char>(c);
    if (c >= 32 && c < 127) return std::string(1, static_cast<char>(c));
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", c);
    return text;
}

std::string picture(const Shape &columns) {
    std::string text(columns.size(), '#');
    text += '\n';
    for (int row = 0; row < pixelRows; ++row) {
        std::string line;
        for (std::uint8_t column : columns) line += (column & pixelMask(row)) ? '#' : ' ';
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + '\n';
    }
    return text;
}

// A glyph code as a DEFINE names it: a code page 437 code in hexadecimal,
// a character of its own as a character constant (only a UTF-8 source has those).
std::string defineStatement(int code, const Shape &columns, const std::string &remark) {
    std::string name;
    if (code < static_cast<int>(ownGlyphBase)) {
        name = byteLiteral(code);
    } else {
        appendUtf8(name, glyphCharacter(static_cast<char32_t>(code)));
        name = "'" + name + "'";
    }
    return "DEFINE " + name + "   // " + remark + "\n" + picture(columns) + "\n";
}

// One character of a string literal in a UTF-8 source: itself, the graphics
// of the control codes included; an escape only for the quote, the
// backslash and the question mark, and for 255, which looks like a blank.
std::string utf8Unit(int code) {
    if (code == '"' || code == '\\' || code == '?') return std::string("\\") + static_cast<char>(code);
    if (code == 0 || code == 255) return escapeUnit(static_cast<unsigned char>(code));
    std::string unit;
    appendUtf8(unit, glyphCharacter(static_cast<char32_t>(code)));
    return unit;
}

// The text as string literals of a readable length, one per line.
std::string sectionStatement(int section, const std::vector<int> &codes, SourceForm form) {
    const std::string keyword = sectionLayout[section].name;
    std::string out = keyword + " \"";
    const std::string indent(keyword.size() + 1, ' ');
    std::size_t length = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string unit =
            form == SourceForm::ascii ? escapeUnit(static_cast<unsigned char>(codes[i])) : utf8Unit(codes[i]);
        // a character of the UTF-8 source is one column wide, whatever its bytes
        const std::size_t width = form == SourceForm::utf8 && unit[0] != '\\' ? 1 : unit.size();
        if (length + width > literalWidth) {
            out += "\"\n" + indent + "\"";
            length = 0;
        }
        out += unit;
        length += width;
        if (unit == " " && length >= literalWidth - 16 && i + 1 < codes.size() && codes[i + 1] != ' ') length = literalWidth;  // break after a blank
    }
    return out + "\"\n";
}

std::vector<int> textCodes(const std::uint8_t *image, const SectionReading &text, const Codes &codes) {
    std::vector<int> out;
    for (const Piece &piece : text.pieces) {
        int code = piece.code;
        if (code < 0) code = codes.own[static_cast<std::size_t>(codes.shapes.at(shapeKey(image, text, piece)))].code;
        out.push_back(code);
    }
    return out;
}

// A font's name in the INCLUDE of a UTF-8 source: the compiler reads its
// UTF-8 back as the same bytes; control bytes and the string's own signs
// are escapes.
std::string utf8Name(const std::string &name) {
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte >= 0x80 ? std::string(1, c) : escapeUnit(byte);
    }
    return out;
}

bool includable(const Font &font, SourceForm form) {
    return !font.assignsTexts && font.name.size() <= zedrapin::nameLimit && (form == SourceForm::ascii || isUtf8Text(font.name));
}

std::string fontPart(const Choice &choice, const Codes &codes, SourceSummary &summary, SourceForm form) {
    if (!choice.font) return "";
    if (includable(*choice.font, form)) {
        summary.fontIncluded = true;
        const std::string name = form == SourceForm::ascii ? escapeText(choice.font->name) : utf8Name(choice.font->name);
        return "INCLUDE \"" + name + "\"\n\n";
    }
    std::string out;
    const std::string remark = "aus " + commentSafe(choice.font->name, form);
    for (const FontGlyph &g : choice.font->glyphs)
        if (codes.usedByText.count(static_cast<int>(g.code))) out += defineStatement(static_cast<int>(g.code), g.columns, remark);
    return out;
}

std::string writeSource(const std::uint8_t *image, const Choice &choice, const Codes &codes,
                        const std::string &imageName, SourceSummary &summary, SourceForm form) {
    std::string out = form == SourceForm::utf8 ? "\xEF\xBB\xBF" : "";
    out += "// " + commentSafe(imageName, form) + ", gelesen von vikoran-bild " VIKORAN_VERSION "\n\n";
    out += fontPart(choice, codes, summary, form);
    for (const OwnGlyph &glyph : codes.own)
        out += defineStatement(glyph.code, glyph.columns, "eigene Spalten, zuerst bei " + hexNumber(glyph.firstAddress));
    summary.ownGlyphs = static_cast<int>(codes.own.size());
    int spacing = -1;  // a font may have left any spacing behind
    for (const HalfReading &half : choice.halves)
        for (const SectionReading &text : half.sections) {
            if (text.spacing != spacing) {
                out += "SPACING " + std::to_string(text.spacing) + "\n";
                spacing = text.spacing;
            }
            out += sectionStatement(text.section, textCodes(image, text, codes), form);
            ++summary.texts;
        }
    return out;
}

}  // namespace

std::string escapeText(const std::string &bytes) {
    std::string out;
    for (char c : bytes) out += escapeUnit(static_cast<unsigned char>(c));
    return out;
}

// Whether the source, compiled by zedrapin as the file it is written to
// (its INCLUDEs found from there), draws the image.
bool drawsImage(const std::string &source, const std::uint8_t *image, const std::string &writtenAs) {
    zedrapin::CompileOptions options;
    options.goal = zedrapin::CompileGoal::check;
    options.keep = true;  // the compiler's report is not ours to print
    const zedrapin::CompileResult result =
        zedrapin::compileSources({zedrapin::CompileSource::text, writtenAs.empty() ? "source.zed" : writtenAs, source}, options);
    return result.imageDrawn && std::memcmp(result.image, image, imageSize) == 0;
}

std::string makeSource(const std::uint8_t *image, const std::vector<Font> &givenFonts, const std::string &imageName,
                       SourceSummary *summaryOut, SourceForm form, const std::string &writtenAs) {
    SourceSummary summary;
    std::vector<Font> asciiFonts;
    if (form == SourceForm::ascii) {
        // An ASCII source is read byte for byte: it cannot name a character of its own.
        asciiFonts = givenFonts;
        for (Font &font : asciiFonts)
            std::erase_if(font.glyphs, [](const FontGlyph &g) { return g.code >= ownGlyphBase; });
    }
    const std::vector<Font> &fonts = form == SourceForm::ascii ? asciiFonts : givenFonts;
    Choice choice = chooseFont(image, fonts);
    Codes codes;
    fitCodes(image, choice, codes, summary);
    if (!usesFont(choice)) choice.font = nullptr, choice.fontIndex = -1;
    summary.fontUsed = choice.fontIndex;
    SourceSummary written = summary;
    std::string out = writeSource(image, choice, codes, imageName, written, form);
    if (!drawsImage(out, image, writtenAs)) {
        // Cannot happen if the readings are right; the plain form always is.
        choice = Choice{};
        summary = SourceSummary{};
        for (int h = 0; h < halfCount; ++h) choice.halves[h] = plainHalf(image, h), summary.plain[h] = true;
        summary.redrawnPlainly = true;
        fitCodes(image, choice, codes, summary);
        written = summary;
        out = writeSource(image, choice, codes, imageName, written, form);
    }
    if (summaryOut) *summaryOut = written;
    return out;
}

}  // namespace vikoran::bild
