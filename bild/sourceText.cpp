#include "sourceText.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "sourceReader.h"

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

// The font whose reading explains the image best; without fonts, none.
Choice chooseFont(const std::uint8_t *image, const std::vector<Font> &fonts) {
    Choice best;
    for (int h = 0; h < halfCount; ++h) best.halves[h] = readHalf(image, h, nullptr);
    for (std::size_t f = 0; f < fonts.size(); ++f) {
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
    bool usedByText[256] = {};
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
                    codes.usedByText[piece.code] = true;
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
        if (g.code == code) return true;
    return false;
}

// Free codes for glyphs of their own: first those the font does not
// define, then those it defines but no text uses. Code 0 would end a string.
std::vector<int> freeCodes(const Codes &codes, const Font *font) {
    std::vector<int> free;
    for (int pass = 0; pass < 2; ++pass)
        for (int code = 1; code < 256; ++code)
            if (!codes.usedByText[code] && definedByFont(font, code) == (pass == 1)) free.push_back(code);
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

bool drawsImage(const std::uint8_t *image, const Choice &choice) {
    std::uint8_t drawn[imageSize] = {};
    for (const HalfReading &half : choice.halves) drawHalf(half, choice.font, image, drawn);
    return std::memcmp(drawn, image, imageSize) == 0;
}

std::string hex2(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// File names go into a comment: no line end or foreign byte may break it.
std::string commentSafe(const std::string &text) {
    std::string safe;
    for (char c : text) safe += (c >= 32 && c < 127) ? c : '?';
    return safe;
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

std::string defineStatement(int code, const Shape &columns, const std::string &remark) {
    return "DEFINE " + hex2(code) + "   // " + remark + "\n" + picture(columns) + "\n";
}

// The text as string literals of a readable length, one per line.
std::string sectionStatement(int section, const std::string &bytes) {
    const std::string keyword = sectionLayout[section].name;
    std::string out = keyword + " \"";
    const std::string indent(keyword.size() + 1, ' ');
    std::size_t length = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::string unit = escapeUnit(static_cast<unsigned char>(bytes[i]));
        if (length + unit.size() > literalWidth) {
            out += "\"\n" + indent + "\"";
            length = 0;
        }
        out += unit;
        length += unit.size();
        if (unit == " " && length >= literalWidth - 16 && i + 1 < bytes.size() && bytes[i + 1] != ' ') length = literalWidth;  // break after a blank
    }
    return out + "\"\n";
}

std::string textBytes(const std::uint8_t *image, const SectionReading &text, const Codes &codes) {
    std::string bytes;
    for (const Piece &piece : text.pieces) {
        int code = piece.code;
        if (code < 0) code = codes.own[static_cast<std::size_t>(codes.shapes.at(shapeKey(image, text, piece)))].code;
        bytes += static_cast<char>(code);
    }
    return bytes;
}

bool includable(const Font &font) { return !font.assignsTexts && font.name.size() <= nameLimit; }

std::string fontPart(const Choice &choice, const Codes &codes, SourceSummary &summary) {
    if (!choice.font) return "";
    if (includable(*choice.font)) {
        summary.fontIncluded = true;
        return "INCLUDE \"" + escapeText(choice.font->name) + "\"\n\n";
    }
    std::string out;
    const std::string remark = "aus " + commentSafe(choice.font->name);
    for (const FontGlyph &g : choice.font->glyphs)
        if (codes.usedByText[g.code]) out += defineStatement(g.code, g.columns, remark);
    return out;
}

std::string writeSource(const std::uint8_t *image, const Choice &choice, const Codes &codes,
                        const std::string &imageName, SourceSummary &summary) {
    std::string out = "// " + commentSafe(imageName) + ", gelesen von vikoran-bild " VIKORAN_VERSION "\n\n";
    out += fontPart(choice, codes, summary);
    for (const OwnGlyph &glyph : codes.own)
        out += defineStatement(glyph.code, glyph.columns, "eigene Spalten, zuerst bei " + hex4(glyph.firstAddress));
    summary.ownGlyphs = static_cast<int>(codes.own.size());
    int spacing = -1;  // a font may have left any spacing behind
    for (const HalfReading &half : choice.halves)
        for (const SectionReading &text : half.sections) {
            if (text.spacing != spacing) {
                out += "SPACING " + std::to_string(text.spacing) + "\n";
                spacing = text.spacing;
            }
            out += sectionStatement(text.section, textBytes(image, text, codes));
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

std::string makeSource(const std::uint8_t *image, const std::vector<Font> &fonts, const std::string &imageName,
                       SourceSummary *summaryOut) {
    SourceSummary summary;
    Choice choice = chooseFont(image, fonts);
    Codes codes;
    fitCodes(image, choice, codes, summary);
    if (!drawsImage(image, choice)) {
        // Cannot happen if the readings are right; the plain form always is.
        choice = Choice{};
        summary = SourceSummary{};
        for (int h = 0; h < halfCount; ++h) choice.halves[h] = plainHalf(image, h), summary.plain[h] = true;
        fitCodes(image, choice, codes, summary);
    }
    if (!usesFont(choice)) choice.font = nullptr, choice.fontIndex = -1;
    summary.fontUsed = choice.fontIndex;
    std::string out = writeSource(image, choice, codes, imageName, summary);
    if (summaryOut) *summaryOut = summary;
    return out;
}
