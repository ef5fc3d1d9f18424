/*
 * Reads a bitmap font in one of several formats, plain or gzip'd, and writes it out as source text
 * with one DEFINE and picture per character. parseFontFile tells the format from the first bytes
 * or the first line with content and hands over to one parser; each parser fills an ImportedFont
 * with glyphs of one byte per pixel, row after row, and the characters they draw.
 * makeImportedSource then needs such a filled font: it picks the characters, chooses at most eight
 * rows, and prints the glyphs column by column. Failures travel back as false with a German
 * message in problem.
 */
#include "bild/fontImport.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "bild/imageInput.h"
#include "common/cp437.h"
#include "common/utf8.h"

namespace vikoran::bild {

namespace {

constexpr std::size_t maxFontBytes = 64u << 20;  // a larger font file (or its gzip'd content) is refused
// Pixels of all glyph cells together: unifont.hex has 15 million; a file
// whose cells would take more memory than this is refused.
constexpr std::uint64_t maxFontPixels = 128u << 20;
// Keeps the pixel count of a checked cell at 65536 or less, so products of width and height fit an
// int.
constexpr int maxCell = 256;  // columns and rows of a glyph cell
// The band is eight rows high because columnsOf packs one pixel column into one byte.
constexpr int bandRows = 8;

std::string number(long value) { return std::to_string(value); }

// Counts the pixels of glyphs about to be made; false when the font grows
// beyond what any real font needs.
bool reservePixels(std::uint64_t &used, std::uint64_t pixels, std::string &problem) {
    // The caller keeps used across the glyphs of one font, starting at 0, and calls this before it
    // allocates their pixels, so an oversized font is refused before the memory is taken.
    used += pixels;
    if (used <= maxFontPixels) return true;
    problem = "die Glyphen brauchen mehr als " + number(static_cast<long>(maxFontPixels >> 20)) +
              " Millionen Pixel, keine Schrift für das Band";
    return false;
}

// ---------------------------------------------------------------- gzip

bool isGzip(const std::string &bytes) {
    // The casts matter where char is signed: there 0x8B would be read as a negative number and
    // never match.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

bool gunzip(const std::string &in, std::string &out, std::string &problem) {
    z_stream stream {};
    // 15 asks for the largest window, and the added 16 makes zlib expect a gzip header and trailer
    // instead of its own format.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        problem = "gzip kann nicht entpackt werden";
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        // The chunk is appended before the size test, so out can pass the limit by at most one
        // chunk of 64 KiB before the data is refused. This bounds a small file that unpacks to a
        // huge one.
        out.append(chunk, sizeof chunk - stream.avail_out);
        if (out.size() > maxFontBytes) {
            inflateEnd(&stream);
            problem = "entpackt größer als " + number(maxFontBytes >> 20) + " MiB";
            return false;
        }
        // Input used up with room left in the chunk means the data ends early; without this the
        // cause would not be set here. A full chunk may still have output waiting inside zlib, so
        // in that case the loop goes round once more.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) status = Z_BUF_ERROR;
    }
    inflateEnd(&stream);
    if (status == Z_STREAM_END) return true;
    problem = status == Z_BUF_ERROR ? "gzip-Daten brechen ab" : "gzip-Daten sind beschädigt";
    return false;
}

// ---------------------------------------------------------------- characters

bool isWritable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;  // control characters draw nothing
    // Surrogates are halves of UTF-16 pairs and no characters of their own, so UTF-8 cannot carry
    // them.
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c <= 0x10FFFF && c != 0xFFFE && c != 0xFFFF;
}

// The code page 437 code of a character as the programs show it (the
// graphics of 1 to 31 and 127 included), or -1.
int cp437CodeOf(char32_t c) {
    // Built once, on the first call. Code 0 is left out, and emplace would keep the lowest code if
    // two codes showed the same character.
    static const std::unordered_map<char32_t, int> codes = [] {
        std::unordered_map<char32_t, int> table;
        for (int code = 1; code <= 255; ++code) table.emplace(cp437Visible(static_cast<std::uint8_t>(code)), code);
        return table;
    }();
    const auto found = codes.find(c);
    return found == codes.end() ? -1 : found->second;
}

// ---------------------------------------------------------------- PSF

std::uint32_t little32(const std::string &b, std::size_t at) {
    // Starts with the highest byte, at + 3, and shifts it up: the bytes 72 B5 4A 86 give
    // 0x864AB572. The caller must have checked that four bytes are there.
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return value;
}

// Glyphs of rowBytes per row, height rows, from the bytes at offset.
void readPsfGlyphs(const std::string &b, std::size_t offset, std::size_t count, int width, int height,
                   ImportedFont &font) {
    // Rows are padded to whole bytes: a width of 9 takes (9 + 7) / 8 = 2 bytes. Nothing here
    // checks the end of b, so the callers compare its size with the end of the last glyph first.
    const std::size_t rowBytes = static_cast<std::size_t>(width + 7) / 8;
    const std::size_t glyphBytes = rowBytes * static_cast<std::size_t>(height);
    font.height = height;
    font.glyphs.resize(count);
    for (std::size_t g = 0; g < count; ++g) {
        ImportedGlyph &glyph = font.glyphs[g];
        glyph.width = width;
        glyph.pixels.assign(static_cast<std::size_t>(width * height), 0);
        const std::size_t base = offset + g * glyphBytes;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const auto byte = static_cast<unsigned char>(b[base + static_cast<std::size_t>(r) * rowBytes +
                                                                static_cast<std::size_t>(c / 8)]);
                // The highest bit is the leftmost pixel: column 10 is bit 7 - 2 = 5 of the second
                // byte of its row.
                glyph.pixels[static_cast<std::size_t>(r * width + c)] = (byte >> (7 - c % 8)) & 1;
            }
    }
}

// A font without a Unicode table is taken as code page 437.
void cp437Characters(ImportedFont &font) {
    // Glyph 0 and the glyphs from 256 on get no character, and entriesOf passes over glyphs
    // without one, so they are never written.
    for (std::size_t g = 1; g < font.glyphs.size() && g < 256; ++g)
        font.glyphs[g].characters.push_back(cp437Visible(static_cast<std::uint8_t>(g)));
}

bool parsePsf1(const std::string &b, ImportedFont &font, std::string &problem) {
    if (b.size() < 4) {
        problem = "PSF1-Kopf bricht ab";
        return false;
    }
    const int mode = static_cast<unsigned char>(b[2]);
    const int height = static_cast<unsigned char>(b[3]);
    // Bit 0 of the mode doubles the glyph count; the glyphs are 8 pixels wide, so the height is
    // also the number of bytes per glyph.
    const std::size_t count = (mode & 1) ? 512 : 256;
    if (height == 0) {
        problem = "PSF1-Schrift mit Glyphen von 0 Zeilen";
        return false;
    }
    // 256 glyphs of 16 rows end at 4 + 4096 = 4100. This is both the least size of the file and
    // the place where the Unicode table starts.
    const std::size_t end = 4 + count * static_cast<std::size_t>(height);
    if (b.size() < end) {
        problem = "PSF1-Schrift bricht ab: " + number(static_cast<long>(count)) + " Glyphen brauchen " +
                  number(static_cast<long>(end)) + " Bytes, die Datei hat " + number(static_cast<long>(b.size()));
        return false;
    }
    font.format = "PSF1";
    readPsfGlyphs(b, 4, count, 8, height, font);
    // Either of these two mode bits announces a table behind the glyphs; without one the glyph
    // numbers serve as codes.
    if (!(mode & 6)) {
        cp437Characters(font);
        return true;
    }
    std::size_t at = end;
    for (std::size_t g = 0; g < count; ++g) {
        // Each glyph has a list of 16-bit values, low byte first, ended by FFFF. FFFE starts
        // sequences of several characters, which have no single code, so the rest of the list is
        // skipped: 0041 FFFE 0041 0308 FFFF yields just U+0041.
        bool sequence = false;
        for (;;) {
            if (at + 2 > b.size()) {
                problem = "PSF1-Unicode-Tabelle bricht bei Glyphe " + number(static_cast<long>(g)) + " ab";
                return false;
            }
            const char32_t value = static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
            at += 2;
            if (value == 0xFFFF) break;
            if (value == 0xFFFE) sequence = true;
            else if (!sequence) font.glyphs[g].characters.push_back(value);
        }
    }
    return true;
}

bool parsePsf2(const std::string &b, ImportedFont &font, std::string &problem) {
    if (b.size() < 32) {
        problem = "PSF2-Kopf bricht ab";
        return false;
    }
    // The fields are read from byte 8 on, behind the magic number and the version. headerSize, not
    // a fixed 32, tells where the glyphs begin, so a longer header is accepted.
    const std::uint32_t headerSize = little32(b, 8), flags = little32(b, 12), count = little32(b, 16),
                        glyphBytes = little32(b, 20), height = little32(b, 24), width = little32(b, 28);
    // The limits on width and height stand before the glyphBytes test, so its product cannot
    // overflow. A glyph of 10x20 must have 2 * 20 = 40 bytes; readPsfGlyphs computes the same
    // stride itself and would read shifted glyphs if the header said otherwise.
    if (width == 0 || height == 0 || width > maxCell || height > maxCell || count == 0 || count > 0x110000 ||
        headerSize < 32 || glyphBytes != (width + 7) / 8 * height) {
        problem = "PSF2-Kopf ist ungültig (" + number(count) + " Glyphen von " + number(width) + "x" +
                  number(height) + " Pixeln, " + number(glyphBytes) + " Bytes je Glyphe)";
        return false;
    }
    // Computed in 64 bits, because the largest count times the largest glyph, 0x110000 * 8192
    // bytes, does not fit in 32.
    const std::uint64_t end = headerSize + static_cast<std::uint64_t>(count) * glyphBytes;
    if (b.size() < end) {
        problem = "PSF2-Schrift bricht ab: " + number(count) + " Glyphen brauchen " +
                  number(static_cast<long>(end)) + " Bytes, die Datei hat " + number(static_cast<long>(b.size()));
        return false;
    }
    std::uint64_t pixels = 0;
    // Each bit of the file becomes a whole byte in memory, so a file within the size limit can
    // still ask for too many pixels.
    if (!reservePixels(pixels, static_cast<std::uint64_t>(count) * width * height, problem)) return false;
    font.format = "PSF2";
    readPsfGlyphs(b, headerSize, count, static_cast<int>(width), static_cast<int>(height), font);
    if (!(flags & 1)) {
        cp437Characters(font);
        return true;
    }
    std::size_t at = static_cast<std::size_t>(end);
    for (std::uint32_t g = 0; g < count; ++g) {
        bool sequence = false;
        for (;;) {
            if (at >= b.size()) {
                problem = "PSF2-Unicode-Tabelle bricht bei Glyphe " + number(g) + " ab";
                return false;
            }
            // The table is UTF-8 with two marker bytes: FF ends a glyph's list, FE starts
            // sequences. Neither byte occurs in valid UTF-8, so both are tested before anything is
            // decoded.
            const auto lead = static_cast<unsigned char>(b[at]);
            if (lead == 0xFF) {
                ++at;
                break;
            }
            if (lead == 0xFE) {
                sequence = true;
                ++at;
                continue;
            }
            char32_t value = lead;
            std::size_t length = 1;
            if (lead >= 0x80) {
                length = decodeUtf8(std::string_view(b).substr(at), value);
                if (length == 0) {
                    problem = "PSF2-Unicode-Tabelle enthält ungültiges UTF-8 bei Glyphe " + number(g);
                    return false;
                }
            }
            at += length;
            // Characters inside a sequence are still decoded, to find the next position and to
            // catch bad UTF-8, but are not given to the glyph.
            if (!sequence) font.glyphs[g].characters.push_back(value);
        }
    }
    return true;
}

// ---------------------------------------------------------------- text formats

struct Lines {
    // A reference, so the text must outlive the reader. number counts the lines handed out and is
    // therefore the 1-based number of the current line, which at() puts into messages.
    const std::string &text;
    std::size_t at = 0;
    long number = 0;
    bool next(std::string &line) {
        // at may stand one past the size after a last line without a line end, hence >=. A text
        // that ends in a line end gives no extra empty line.
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        line = text.substr(at, end - at);
        // Drops the carriage return of files with CRLF line ends, which would otherwise stick to
        // the last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        ++number;
        return true;
    }
};

std::string upper(std::string s) {
    // toupper is undefined for negative values, so the bytes go through unsigned char.
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string &s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) break;
        std::size_t end = line.find_first_of(" \t", at);
        if (end == std::string::npos) end = line.size();
        out.push_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

// True only when the whole text is one number that fits a long. A sign is accepted, which BDF
// offsets and its ENCODING -1 need. value is overwritten even on failure, so callers must not use
// it then.
bool toLong(const std::string &text, int base, long &value) {
    if (text.empty()) return false;
    char *end = nullptr;
    // strtol reports overflow only through errno and never resets it, so an old error must be
    // cleared first.
    errno = 0;
    value = std::strtol(text.c_str(), &end, base);
    return *end == '\0' && errno == 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool allHex(const std::string &s) {
    // Empty text is refused, so callers may go on to use the first digit.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return hexDigit(c) >= 0; });
}

std::string at(const Lines &lines) { return "Zeile " + number(lines.number) + ": "; }

// ---------------------------------------------------------------- BDF

enum class BdfCharset { unicode, cp437 };

bool bdfCharset(const std::string &registry, const std::string &encoding, BdfCharset &set, std::string &problem) {
    const std::string r = upper(registry), e = upper(encoding);
    // A font that names no registry is taken as Unicode. ISO 8859-1 may share that path because
    // its codes equal the first 256 of Unicode; the other parts of ISO 8859 do not and are
    // refused.
    if (r.empty() || r == "ISO10646" || (r == "ISO8859" && e == "1")) set = BdfCharset::unicode;
    else if (r.find("437") != std::string::npos || e.find("437") != std::string::npos) set = BdfCharset::cp437;
    else {
        problem = "BDF-Zeichensatz " + registry + "-" + encoding +
                  " wird nicht unterstützt (ISO10646, ISO8859-1, CP437)";
        return false;
    }
    return true;
}

// A property without a value gives an empty string, which bdfCharset reads as not stated.
std::string unquoted(const std::vector<std::string> &w) {
    if (w.size() < 2) return "";
    std::string s = w[1];
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// Size of a box and the offset of its lower left corner from the origin, with y counting upward as
// BDF has it.
struct BdfBox {
    long width = 0, height = 0, x = 0, y = 0;
};

bool readBox(const std::vector<std::string> &w, BdfBox &box) {
    // Width and height may be 0 here, as for a glyph without pixels; parseBdf itself refuses an
    // empty font box. The offsets may be negative. A failure can leave box half filled, and the
    // callers give up then.
    return w.size() >= 5 && toLong(w[1], 10, box.width) && toLong(w[2], 10, box.height) && toLong(w[3], 10, box.x) &&
           toLong(w[4], 10, box.y) && box.width >= 0 && box.height >= 0 && box.width <= maxCell &&
           box.height <= maxCell;
}

// Puts one glyph's bitmap rows into the font's cell: its box is placed by
// its offsets against the font's bounding box; what falls outside is lost.
void placeBdfGlyph(const BdfBox &cell, const BdfBox &box, const std::vector<std::string> &rows, ImportedGlyph &glyph) {
    glyph.width = static_cast<int>(cell.width);
    glyph.pixels.assign(static_cast<std::size_t>(cell.width * cell.height), 0);
    // BDF measures upward from the baseline, the pixel rows run downward, so the upper edges are
    // subtracted. With a cell of height 16 and y -4 and a box of height 9 and y 0, top is 12 - 9 =
    // 3 blank rows.
    const long top = (cell.height + cell.y) - (box.y + box.height);
    const long left = box.x - cell.x;
    for (long r = 0; r < box.height; ++r)
        for (long c = 0; c < box.width; ++c) {
            // Each hex digit holds four pixels, the leftmost in its highest bit. The indexes rely
            // on readBdfCharacter, which lets through only as many rows as the box is high, each
            // with enough digits for its width.
            const int digit = hexDigit(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c / 4)]);
            if (!((digit >> (3 - c % 4)) & 1)) continue;
            const long y = top + r, x = left + c;
            if (y >= 0 && y < cell.height && x >= 0 && x < cell.width)
                glyph.pixels[static_cast<std::size_t>(y * cell.width + x)] = 1;
        }
}

// One character from the line after its STARTCHAR to its ENDCHAR: its
// code, its box (the font's until BBX says otherwise) and its bitmap rows.
bool readBdfCharacter(Lines &lines, long &code, BdfBox &box, std::vector<std::string> &rows, std::string &problem) {
    std::string line;
    bool inBitmap = false;
    while (lines.next(line)) {
        const std::vector<std::string> v = words(line);
        if (!v.empty() && v[0] == "ENDCHAR") {
            // The count is checked only here, at the end, because the height comes from BBX or,
            // without one, from the font's box set by the caller.
            if (static_cast<long>(rows.size()) == box.height) return true;
            problem = at(lines) + "das Zeichen hat " + number(static_cast<long>(rows.size())) +
                      " BITMAP-Zeilen, BBX sagt " + number(box.height);
            return false;
        }
        // Once BITMAP is seen, each line up to ENDCHAR must be a row, so a blank line fails too. A
        // row may have more digits than the width needs, since BDF pads rows to whole bytes. In
        // the branches below, toLong and readBox store code and box as part of their conditions:
        // when they succeed, no branch is entered and the loop simply goes on.
        if (inBitmap) {
            if (v.size() != 1 || !allHex(v[0]) || static_cast<long>(v[0].size()) * 4 < box.width) {
                problem = at(lines) + "BITMAP-Zeile ist keine Zeile von " + number(box.width) + " Pixeln";
                return false;
            }
            rows.push_back(v[0]);
        } else if (!v.empty() && v[0] == "ENCODING" && (v.size() < 2 || !toLong(v[1], 10, code))) {
            problem = at(lines) + "ENCODING ohne Zahl";
            return false;
        } else if (!v.empty() && v[0] == "BBX" && !readBox(v, box)) {
            problem = at(lines) + "BBX ist ungültig";
            return false;
        } else if (!v.empty() && v[0] == "BITMAP") {
            inBitmap = true;
        }
    }
    problem = "die BDF-Schrift bricht in einem Zeichen ab (ENDCHAR fehlt)";
    return false;
}

bool parseBdf(const std::string &text, ImportedFont &font, std::string &problem) {
    Lines lines {text};
    std::string line, registry, encoding;
    BdfBox cell;
    bool haveCell = false, charsetKnown = false;
    BdfCharset charset = BdfCharset::unicode;
    std::uint64_t pixels = 0;
    font.format = "BDF";
    while (lines.next(line)) {
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        if (w[0] == "ENDFONT") {
            // The height is set only at ENDFONT; all glyphs share the height of the font's box.
            font.height = static_cast<int>(cell.height);
            return true;
        }
        if (w[0] == "FONTBOUNDINGBOX") {
            if (!readBox(w, cell) || cell.width == 0 || cell.height == 0) {
                problem = at(lines) + "FONTBOUNDINGBOX ist ungültig";
                return false;
            }
            haveCell = true;
        } else if (w[0] == "CHARSET_REGISTRY") registry = unquoted(w);
        else if (w[0] == "CHARSET_ENCODING") encoding = unquoted(w);
        if (w[0] != "STARTCHAR") continue;
        // Each glyph is laid into the font's cell, so the cell must be known before the first one.
        if (!haveCell) {
            problem = at(lines) + "STARTCHAR vor FONTBOUNDINGBOX";
            return false;
        }
        // Decided once, at the first glyph, when the properties standing before it have been read.
        if (!charsetKnown && !bdfCharset(registry, encoding, charset, problem)) return false;
        charsetKnown = true;
        long code = -1;
        BdfBox box = cell;
        std::vector<std::string> rows;
        if (!readBdfCharacter(lines, code, box, rows, problem)) return false;
        if (!reservePixels(pixels, static_cast<std::uint64_t>(cell.width * cell.height), problem)) return false;
        ImportedGlyph glyph;
        placeBdfGlyph(cell, box, rows, glyph);
        // A code that fits neither case, such as -1 for a glyph outside the encoding, leaves the
        // glyph without characters. It is kept in the font but not written.
        if (charset == BdfCharset::cp437 && code >= 1 && code <= 255)
            glyph.characters.push_back(cp437Visible(static_cast<std::uint8_t>(code)));
        else if (charset == BdfCharset::unicode && code >= 0)
            glyph.characters.push_back(static_cast<char32_t>(code));
        font.glyphs.push_back(std::move(glyph));
    }
    problem = "die BDF-Schrift bricht ab (ENDFONT fehlt)";
    return false;
}

// ---------------------------------------------------------------- Unifont .hex

bool isHexLine(const std::string &line) {
    const std::size_t colon = line.find(':');
    // A line without a colon gives npos, which fails the upper bound before substr is reached.
    // Four to six digits cover the codes up to 10FFFF.
    return colon >= 4 && colon <= 6 && allHex(line.substr(0, colon)) && allHex(line.substr(colon + 1));
}

bool parseHex(const std::string &text, ImportedFont &font, std::string &problem) {
    Lines lines {text};
    std::string line;
    font.format = "Unifont";
    font.height = 16;
    std::uint64_t pixels = 0;
    while (lines.next(line)) {
        if (trimmed(line).empty()) continue;
        const std::size_t colon = line.find(':');
        const std::string bits = colon == std::string::npos ? "" : line.substr(colon + 1);
        long code = 0;
        // isHexLine comes first and guards the substr that follows; six digits reach FFFFFF, so
        // the code needs its own limit. 32 digits are 128 bits for a cell of 8x16, 64 digits are
        // 256 bits for 16x16.
        if (!isHexLine(line) || !toLong(line.substr(0, colon), 16, code) || code > 0x10FFFF ||
            (bits.size() != 32 && bits.size() != 64)) {
            problem = at(lines) + "keine Zeile CODE:BITS mit 32 oder 64 Hexziffern";
            return false;
        }
        if (!reservePixels(pixels, bits.size() * 4, problem)) return false;
        ImportedGlyph glyph;
        glyph.width = bits.size() == 32 ? 8 : 16;
        glyph.pixels.assign(static_cast<std::size_t>(glyph.width * 16), 0);
        // Rows of 8 or 16 pixels fill whole digits without padding, so pixel i is simply bit i of
        // the string: pixel 9 is the second highest bit of digit 2.
        for (std::size_t i = 0; i < glyph.pixels.size(); ++i)
            glyph.pixels[i] = (hexDigit(bits[i / 4]) >> (3 - i % 4)) & 1;
        glyph.characters.push_back(static_cast<char32_t>(code));
        font.glyphs.push_back(std::move(glyph));
    }
    return true;
}

// ---------------------------------------------------------------- yaff

// One label of a yaff glyph: u+XXXX or 'c' is a character, a number a code
// of the font's encoding, "text" a tag; false for no label at all.
bool yaffLabel(const std::string &label, bool cp437Encoding, std::vector<char32_t> &characters) {
    const std::string l = trimmed(label);
    if (l.size() >= 3 && (l[0] == 'u' || l[0] == 'U') && l[1] == '+') {
        long value = 0;
        // A malformed number means the line is no label line at all; yaffTopLine then tries it as
        // a property.
        if (!allHex(l.substr(2)) || !toLong(l.substr(2), 16, value)) return false;
        characters.push_back(static_cast<char32_t>(value));
        return true;
    }
    // The length test ensures that something stands between the quotes, so inner[0] exists.
    if (l.size() >= 3 && l.front() == '\'' && l.back() == '\'') {
        const std::string inner = l.substr(1, l.size() - 2);
        char32_t value = static_cast<unsigned char>(inner[0]);
        const std::size_t length = value < 0x80 ? 1 : decodeUtf8(inner, value);
        if (length != 0 && length == inner.size()) characters.push_back(value);  // a sequence draws no one character
        return true;
    }
    if (l.size() >= 2 && l.front() == '"' && l.back() == '"') return true;
    long value = 0;
    // The prefixes 0x and 0o choose the base; 0x41, 0o101 and 65 all mean 65. A leading zero alone
    // stays decimal.
    const bool hex = l.size() > 2 && l[0] == '0' && (l[1] == 'x' || l[1] == 'X');
    const bool octal = l.size() > 2 && l[0] == '0' && (l[1] == 'o' || l[1] == 'O');
    const bool isNumber = hex ? allHex(l.substr(2)) && toLong(l.substr(2), 16, value)
                        : octal ? toLong(l.substr(2), 8, value)
                                : !l.empty() && std::all_of(l.begin(), l.end(), ::isdigit) && toLong(l, 10, value);
    if (!isNumber) return false;
    // Codes outside 1 to 255 still count as labels in a code page 437 font, but give the glyph no
    // character. In other encodings the number is taken as the Unicode value.
    if (cp437Encoding && value >= 1 && value <= 255)
        characters.push_back(cp437Visible(static_cast<std::uint8_t>(value)));
    else if (!cp437Encoding && value >= 0) characters.push_back(static_cast<char32_t>(value));
    return true;
}

// The labels of a line "label, label:", or false when the line is none.
bool yaffLabels(const std::string &line, bool cp437Encoding, std::vector<char32_t> &characters) {
    if (line.empty() || line.back() != ':') return false;
    const std::string list = line.substr(0, line.size() - 1);
    // Collected apart, so that a bad label later in the list leaves the caller's characters
    // untouched.
    std::vector<char32_t> found;
    std::size_t start = 0;
    // With <= an empty piece is tested as well, so a lone ":" or a list ending in a comma is not
    // taken for labels.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (!yaffLabel(list.substr(start, comma - start), cp437Encoding, found)) return false;
        start = comma + 1;
    }
    characters.insert(characters.end(), found.begin(), found.end());
    return true;
}

struct YaffGlyph {
    std::vector<char32_t> characters;
    std::vector<std::string> rows;  // none for an empty glyph, written "-"
};

bool isGlyphRow(const std::string &row) {
    return !row.empty() && row.find_first_not_of(".@") == std::string::npos;
}

// Glyphs of unequal height stand on the bottom row of the tallest; an
// empty glyph ("-") has the cell of the widest.
bool finishYaff(const std::vector<YaffGlyph> &glyphs, ImportedFont &font, std::string &problem) {
    // widest starts at 1, so an empty glyph never gets a cell without columns.
    int height = 0, widest = 1;
    for (const YaffGlyph &g : glyphs) {
        height = std::max(height, static_cast<int>(g.rows.size()));
        if (!g.rows.empty()) widest = std::max(widest, static_cast<int>(g.rows[0].size()));
    }
    // A height of 0 means that there are no glyphs or that all of them are empty; the message
    // tells the two apart.
    if (height == 0 || height > maxCell) {
        problem = glyphs.empty() ? "keine Glyphen, keine bekannte Schrift (PSF1, PSF2, BDF, Unifont .hex, yaff)"
                                 : "yaff-Glyphen ohne Zeilen oder höher als " + number(maxCell) + " Zeilen";
        return false;
    }
    font.height = height;
    std::uint64_t pixels = 0;
    for (const YaffGlyph &g : glyphs) {
        ImportedGlyph glyph;
        glyph.width = g.rows.empty() ? widest : static_cast<int>(g.rows[0].size());
        if (!reservePixels(pixels, static_cast<std::uint64_t>(glyph.width * height), problem)) return false;
        glyph.pixels.assign(static_cast<std::size_t>(glyph.width * height), 0);
        // In a font 8 rows high, a glyph of 5 rows gets 3 blank rows on top. The first row gives
        // the glyph's width, because yaffIndentedLine accepts only rows of equal length.
        const int top = height - static_cast<int>(g.rows.size());
        for (std::size_t r = 0; r < g.rows.size(); ++r)
            for (int c = 0; c < glyph.width; ++c)
                glyph.pixels[static_cast<std::size_t>((top + static_cast<int>(r)) * glyph.width + c)] =
                    g.rows[r][static_cast<std::size_t>(c)] == '@';
        glyph.characters = g.characters;
        font.glyphs.push_back(std::move(glyph));
    }
    return true;
}

// The encoding decides what a numeric label means; it stands among the
// properties before the glyphs.
bool yaffEncodingIsCp437(const std::string &text) {
    // A pass of its own over the text, before parseYaff reads any label, since labels are turned
    // into characters at once. Only an unindented line counts, in upper or lower case, and the
    // last one wins.
    Lines scan {text};
    std::string line;
    bool cp437 = false;
    while (scan.next(line))
        if (upper(line).rfind("ENCODING:", 0) == 0) cp437 = upper(line).find("437") != std::string::npos;
    return cp437;
}

// Where the reader stands: outside a glyph; after labels, waiting for rows; within the rows;
// behind them, where lines are skipped until a blank line or a top line; or in the value of a
// property that runs over several lines.
enum class YaffState { outside, labels, rows, glyphProperties, property };

struct YaffReader {
    bool cp437Encoding = false;
    bool sawProperty = false;
    YaffState state = YaffState::outside;
    std::vector<YaffGlyph> glyphs;
};

// A line in the first column: a glyph's labels or a property.
bool yaffTopLine(YaffReader &yaff, const std::string &content, const Lines &lines, std::string &problem) {
    std::vector<char32_t> characters;
    // Labels are tried before properties because both contain a colon.
    if (yaffLabels(content, yaff.cp437Encoding, characters)) {
        // Label lines in a row belong to one glyph. After anything else a label opens a new glyph,
        // even without a blank line in between.
        if (yaff.state != YaffState::labels) yaff.glyphs.emplace_back();
        std::vector<char32_t> &all = yaff.glyphs.back().characters;
        all.insert(all.end(), characters.begin(), characters.end());
        yaff.state = YaffState::labels;
        return true;
    }
    if (content.find(':') == std::string::npos) {
        // yaff is what remains when no other format matches, so a failure before any glyph or
        // property is reported as an unknown font and not as a yaff error.
        problem = yaff.glyphs.empty() && !yaff.sawProperty
                      ? "keine bekannte Schrift (PSF1, PSF2, BDF, Unifont .hex, yaff)"
                      : at(lines) + "weder Eigenschaft noch Marke einer Glyphe";
        return false;
    }
    if (yaff.state == YaffState::labels) {
        problem = at(lines) + "Marke ohne Glyphe";
        return false;
    }
    // "key:" alone: the value stands on the indented lines that follow.
    yaff.state = content.back() == ':' ? YaffState::property : YaffState::outside;
    yaff.sawProperty = true;
    return true;
}

// An indented line: a row of a glyph, "-" for an empty one, a property of
// the glyph after its rows, or a line of a property's value.
bool yaffIndentedLine(YaffReader &yaff, const std::string &content, const Lines &lines, std::string &problem) {
    // Values of font and glyph properties are passed over unread.
    if (yaff.state == YaffState::property || yaff.state == YaffState::glyphProperties) return true;
    if (yaff.state == YaffState::outside) {
        problem = at(lines) + "eingerückte Zeile ohne Marke davor";
        return false;
    }
    // Only the states labels and rows get here, and both follow a label line, so a glyph exists.
    std::vector<std::string> &rows = yaff.glyphs.back().rows;
    // "-" counts only directly after the labels; it leaves rows empty, which finishYaff turns into
    // a blank cell.
    if (content == "-" && yaff.state == YaffState::labels) {
        yaff.state = YaffState::glyphProperties;
    } else if (isGlyphRow(content) && (rows.empty() || content.size() == rows[0].size())) {
        rows.push_back(content);
        yaff.state = YaffState::rows;
    } else if (yaff.state == YaffState::rows && content.find(':') != std::string::npos) {
        yaff.state = YaffState::glyphProperties;
    } else {
        problem = at(lines) + "Glyphenzeile aus . und @ erwartet, gleich lang wie die erste";
        return false;
    }
    return true;
}

bool parseYaff(const std::string &text, ImportedFont &font, std::string &problem) {
    YaffReader yaff;
    yaff.cp437Encoding = yaffEncodingIsCp437(text);
    Lines lines {text};
    std::string line;
    font.format = "yaff";
    while (lines.next(line)) {
        if (!line.empty() && line[0] == '#') continue;
        const std::string content = trimmed(line);
        if (content.empty()) {
            // A blank line ends a glyph that has its rows, but does not part labels from the rows
            // still to come, nor end the value of a property.
            if (yaff.state == YaffState::rows || yaff.state == YaffState::glyphProperties)
                yaff.state = YaffState::outside;
            continue;
        }
        const bool indented = line[0] == ' ' || line[0] == '\t';
        if (!(indented ? yaffIndentedLine(yaff, content, lines, problem) : yaffTopLine(yaff, content, lines, problem)))
            return false;
    }
    // The last label opened a glyph that got neither rows nor "-".
    if (yaff.state == YaffState::labels) {
        problem = "die yaff-Schrift bricht nach einer Marke ab";
        return false;
    }
    return finishYaff(yaff.glyphs, font, problem);
}

// ---------------------------------------------------------------- source

// The text of a name in a comment: valid UTF-8, no line ends.
std::string commentSafe(const std::string &name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        char32_t value = 0;
        const std::size_t length = c < 0x80 ? 1 : decodeUtf8(std::string_view(name).substr(i), value);
        // The name goes into a // comment, where a line end would turn the rest of it into source.
        // Control characters and bytes that are not UTF-8 become "?"; after a bad byte the scan
        // moves on by one, so the text behind it survives.
        if (length == 0 || c < 0x20 || c == 0x7F) {
            out += '?';
            i += length == 0 ? 1 : length;
        } else {
            out.append(name, i, length);
            i += length;
        }
    }
    return out;
}

// glyph is an index into font.glyphs, so an entry is of use only with the font it was made from.
struct Entry {
    char32_t character;
    int code;  // code page 437, or -1
    std::size_t glyph;
};

std::string utf8Of(char32_t c) {
    std::string s;
    appendUtf8(s, c);
    return s;
}

std::string unicodeName(char32_t c) {
    char text[16];
    // At least four digits, more when needed: U+0041, U+1F600. The longest result, U+ and eight
    // digits, fits the buffer.
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Each writable character once, the first glyph that draws it winning;
// code page 437 characters first in code order, then the others.
std::vector<Entry> entriesOf(const ImportedFont &font) {
    std::vector<Entry> entries;
    std::unordered_set<char32_t> seen;
    for (std::size_t g = 0; g < font.glyphs.size(); ++g)
        for (char32_t c : font.glyphs[g].characters)
            if (isWritable(c) && seen.insert(c).second) entries.push_back({c, cp437CodeOf(c), g});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // The others are shifted up by 0x100, so that even the lowest of them sorts behind code
        // 255.
        const long ka = a.code >= 0 ? a.code : 0x100 + static_cast<long>(a.character);
        const long kb = b.code >= 0 ? b.code : 0x100 + static_cast<long>(b.character);
        return ka < kb;
    });
    return entries;
}

// Pixels are 0 or 1, so their sum is the count. last is included, and width must be the glyph's
// own because it is also the row stride.
long litPixels(const ImportedGlyph &glyph, int width, int first, int last) {
    long count = 0;
    for (int r = first; r <= last; ++r)
        for (int c = 0; c < width; ++c) count += glyph.pixels[static_cast<std::size_t>(r * width + c)];
    return count;
}

// The eight rows that keep the most lit pixels of the glyphs written; the
// highest such rows when several keep as many.
int bestFirstRow(const ImportedFont &font, const std::vector<bool> &used) {
    int best = 0;
    // Starting at -1 lets the first position win even when no pixel is lit; the strict comparison
    // below then keeps the highest of equals. A font of 16 rows has nine positions, 0 to 8.
    long bestKept = -1;
    for (int first = 0; first + bandRows <= font.height; ++first) {
        long kept = 0;
        // Glyphs that will not be written must not sway the choice of rows.
        for (std::size_t g = 0; g < font.glyphs.size(); ++g)
            if (used[g]) kept += litPixels(font.glyphs[g], font.glyphs[g].width, first, first + bandRows - 1);
        if (kept > bestKept) bestKept = kept, best = first;
    }
    return best;
}

// The glyph's pixel columns in the kept rows: bit 0 the first row.
std::vector<std::uint8_t> columnsOf(const ImportedGlyph &glyph, int first, int last, bool fixed) {
    // last - first may be at most 7, or a row would fall out of the byte. parseRowRange and
    // makeImportedSource keep to that.
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(glyph.width), 0);
    for (int c = 0; c < glyph.width; ++c)
        for (int r = first; r <= last; ++r)
            if (glyph.pixels[static_cast<std::size_t>(r * glyph.width + c)])
                columns[static_cast<std::size_t>(c)] |= static_cast<std::uint8_t>(1u << (r - first));
    if (fixed) return columns;
    const auto lit = [](std::uint8_t column) { return column != 0; };
    const auto left = std::find_if(columns.begin(), columns.end(), lit);
    // A blank glyph such as the space has no lit column to trim to and would vanish; it gets half
    // its cell, rounded up: 4 columns of 8, 3 of 5.
    if (left == columns.end()) return std::vector<std::uint8_t>(static_cast<std::size_t>(glyph.width + 1) / 2, 0);
    // base() of the reverse iterator points one past the last lit column, so that column is kept.
    // Blank columns between lit ones stay.
    const auto right = std::find_if(columns.rbegin(), columns.rend(), lit).base();
    return {left, right};
}

void appendPicture(std::string &out, const std::vector<std::uint8_t> &columns) {
    // This line of # gives the picture's width. The rows below lose their trailing blanks, so the
    // width could not be told from them.
    out.append(columns.size(), '#');
    out += '\n';
    // Eight rows are written even when fewer were kept; the bits above are 0 and give blank rows
    // at the bottom. The columns 01 and 03 draw "##", then " #", then six empty rows.
    for (int r = 0; r < bandRows; ++r) {
        std::string row;
        for (std::uint8_t column : columns) row += (column >> r) & 1 ? '#' : ' ';
        // For a row of blanks find_last_not_of returns npos, and npos + 1 is 0, so the whole row
        // is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        out += row;
        out += '\n';
    }
    out += '\n';
}

void appendDefine(std::string &out, const Entry &entry) {
    // Gives "DEFINE 130  // é U+00E9" for a character of the code page and "DEFINE 'Ā'  // U+0100"
    // for another.
    if (entry.code >= 0) out += "DEFINE " + number(entry.code) + "  // " + utf8Of(entry.character) + " ";
    else out += "DEFINE '" + utf8Of(entry.character) + "'  // ";
    out += unicodeName(entry.character);
    out += '\n';
}

std::string missingCp437(const std::vector<Entry> &entries) {
    bool have[256] = {};
    // Other characters have code -1 and must not be used as an index.
    for (const Entry &entry : entries)
        if (entry.code > 0) have[entry.code] = true;
    std::string list;
    int count = 0;
    for (int code = 1; code <= 255; ++code) {
        if (have[code]) continue;
        // count++ both numbers the entry and leaves out the comma before the first.
        list += (count++ ? ", " : "") + number(code) + " " + utf8Of(cp437Visible(static_cast<std::uint8_t>(code)));
    }
    if (count == 0) return "die Schrift hat alle Zeichen der Codepage 437 (1 bis 255)";
    return "der Schrift fehlen " + number(count) + " Zeichen der Codepage 437: " + list;
}

}  // namespace

bool parseFontFile(const std::string &bytes, ImportedFont &font, std::string &problem) {
    // Clears what an earlier call left. After a failure font may be partly filled and is not to be
    // used.
    font = ImportedFont();
    std::string unpacked;
    if (isGzip(bytes) && !gunzip(bytes, unpacked, problem)) return false;
    // A reference, so a plain file is not copied; unpacked stays empty then.
    const std::string &b = isGzip(bytes) ? unpacked : bytes;
    if (b.empty()) {
        problem = "die Datei ist leer";
        return false;
    }
    // The binary formats are recognised by their first bytes, before anything is read as lines.
    if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0x36 && static_cast<unsigned char>(b[1]) == 0x04)
        return parsePsf1(b, font, problem);
    if (b.size() >= 4 && little32(b, 0) == 0x864AB572) return parsePsf2(b, font, problem);
    if (b.rfind("STARTFONT", 0) == 0) return parseBdf(b, font, problem);
    Lines lines {b};
    std::string line;
    // Stops at the first line with content, which decides between Unifont and yaff. If there is
    // none, parseYaff reports the unknown font.
    while (lines.next(line) && trimmed(line).empty()) {
    }
    if (isHexLine(line)) return parseHex(b, font, problem);
    return parseYaff(b, font, problem);
}

bool readFontFile(const std::string &path, ImportedFont &font, std::string &problem) {
    InputFile file;
    if (!openRegularFile(path, file, problem)) return false;
    std::string bytes;
    const bool read = readInputWhole(file, maxFontBytes, bytes);
    // Closed before the result is looked at, so that every path from here on has released the
    // file.
    closeInputFile(file);
    if (!read) {
        problem = path + ": kann nicht gelesen werden: " + std::strerror(file.error);
        return false;
    }
    if (bytes.size() > maxFontBytes) {
        problem = path + ": größer als " + number(maxFontBytes >> 20) + " MiB, keine Schrift";
        return false;
    }
    if (!parseFontFile(bytes, font, problem)) {
        // The parsers know no file name, so it is put before their message here.
        problem = path + ": " + problem;
        return false;
    }
    return true;
}

bool parseRowRange(const std::string &text, FontCut &cut) {
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    const std::string first = text.substr(0, dash), last = text.substr(dash + 1);
    long a = 0, b = 0;
    const auto digits = [](const std::string &s) {
        // Digits only, so toLong cannot see a sign or blanks, and "1-2-3" fails on its second
        // part. Four digits are more than a row number needs.
        return !s.empty() && s.size() <= 4 && std::all_of(s.begin(), s.end(), ::isdigit);
    };
    if (!digits(first) || !digits(last) || !toLong(first, 10, a) || !toLong(last, 10, b)) return false;
    // "0-7" is eight rows and passes, "4-12" is nine and is refused. The font's height is unknown
    // here; makeImportedSource tests it. cut is changed only on success.
    if (a > b || b - a + 1 > bandRows) return false;
    cut.firstRow = static_cast<int>(a);
    cut.lastRow = static_cast<int>(b);
    return true;
}

bool makeImportedSource(const ImportedFont &font, const FontCut &cut, const std::string &name, std::string &source,
                        std::string &summary, std::string &problem) {
    // A negative firstRow means that no range was given.
    if (cut.firstRow >= 0 && cut.lastRow >= font.height) {
        problem = "--rows " + number(cut.firstRow) + "-" + number(cut.lastRow) + ": die Schrift hat nur " +
                  number(font.height) + " Zeilen (0 bis " + number(font.height - 1) + ")";
        return false;
    }
    const std::vector<Entry> entries = entriesOf(font);
    if (entries.empty()) {
        problem = name + ": die Schrift hat kein Zeichen, das sich schreiben lässt";
        return false;
    }
    std::vector<bool> used(font.glyphs.size(), false);
    for (const Entry &entry : entries) used[entry.glyph] = true;
    // A font of 6 rows is kept whole, rows 0 to 5. A given range comes before the search for the
    // best rows, which runs only for fonts higher than the band.
    int first = 0, last = std::min(font.height, bandRows) - 1;
    if (cut.firstRow >= 0) first = cut.firstRow, last = cut.lastRow;
    else if (font.height > bandRows) first = bestFirstRow(font, used), last = first + bandRows - 1;
    long total = 0, kept = 0;
    for (std::size_t g = 0; g < font.glyphs.size(); ++g) {
        // Counts each written glyph once, even when it draws several characters, so the number of
        // lost pixels refers to glyphs.
        if (!used[g]) continue;
        total += litPixels(font.glyphs[g], font.glyphs[g].width, 0, font.height - 1);
        kept += litPixels(font.glyphs[g], font.glyphs[g].width, first, last);
    }
    // Starts with the UTF-8 byte order mark, as characters outside ASCII follow in the comments
    // and in the DEFINE lines.
    source = "\xEF\xBB\xBF// Schrift aus " + commentSafe(name) + " (" + font.format + ", " +
             number(static_cast<long>(font.glyphs.size())) + " Glyphen, " + number(font.height) +
             " Zeilen), umgesetzt von vikoran-bild " VIKORAN_VERSION ".\n// Zeilen " + number(first) + " bis " +
             number(last) +
             (cut.fixed ? ", ganze Zellen.\n" : ", proportional: ohne leere Spalten am Rand.\n") +
             "// Zeichen der Codepage 437 stehen mit ihrem Code, alle anderen als sie selbst.\n\n";
    // A glyph that draws several characters is written once for each of them.
    for (const Entry &entry : entries) {
        appendDefine(source, entry);
        appendPicture(source, columnsOf(font.glyphs[entry.glyph], first, last, cut.fixed));
    }
    summary = number(static_cast<long>(entries.size())) + " Zeichen geschrieben (" + font.format + ", " +
              (cut.fixed ? "ganze Zellen" : "proportional") + ")\n";
    summary += "Zeilen " + number(first) + " bis " + number(last) + " von " + number(font.height) + ": " +
               number(total - kept) + " leuchtende Pixel abgeschnitten\n";
    summary += missingCp437(entries) + "\n";
    return true;
}

}  // namespace vikoran::bild
