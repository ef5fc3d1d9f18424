// vikoran-bild font, run as a process on Debian's console fonts, unifont.hex
// and small fonts drawn for these tests. The glyph bits it should write are
// read here independently from the same files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/bild/bildRun.h"

namespace {

// Turns each source font into a map from character to rows of '#' and '.', turns the DEFINE blocks
// printed by the command into column bytes, and compares the two in expectSameGlyphs. The columns
// to expect come from expectedColumns, whose first row is either the one given with --rows or the
// one bestWindow finds. Further tests write fonts of their own into a ScratchDir, as BDF, yaff or
// raw PSF bytes, or take small fixtures from the project tree. They check the exit status,
// standard output and the German messages on standard error.
const std::string consoleFonts = "/usr/share/consolefonts/";
const std::string unifontHex = "/usr/share/unifont/unifont.hex";
const std::string fixtures = projectRoot + "/tests/bild/fixtures/";

// ------------------------------------------------------------ independent readers

// A glyph as the font file draws it: rows of '#' and '.'.
struct Bits {
    // Top row first. width() looks at row 0 alone and the loops over columns index every row up to
    // it, so all rows of a glyph must be equally long.
    std::vector<std::string> rows;
    int width() const { return rows.empty() ? 0 : static_cast<int>(rows[0].size()); }
};

// Character -> the first glyph that draws it, in the font's order.
using CharacterBits = std::map<char32_t, Bits>;

// zlib hands a file that is not compressed through unchanged. A file that cannot be opened gives
// an empty string, and a read error ends the loop like the end of the data does, keeping what was
// unpacked before it.
std::string readAllGz(const std::string &path) {
    gzFile file = gzopen(path.c_str(), "rb");
    std::string bytes;
    if (!file) return bytes;
    char chunk[65536];
    int got = 0;
    while ((got = gzread(file, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(got));
    gzclose(file);
    return bytes;
}

// Little-endian, put together from the highest byte down: 20 01 00 00 gives 0x120. The cast keeps
// bytes from 0x80 up from being extended with sign bits.
unsigned le32(const std::string &b, std::size_t at) {
    unsigned value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return value;
}

// Decodes one character and leaves at behind its last byte. E2 82 AC: the lead byte announces two
// more and gives 2, then 2 << 6 | 0x02 is 0x82, and 0x82 << 6 | 0x2C is 0x20AC, the euro sign. The
// input has to be well-formed UTF-8.
char32_t utf8At(const std::string &b, std::size_t &at) {
    const auto lead = static_cast<unsigned char>(b[at++]);
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t value = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
    while (more-- > 0) value = value << 6 | (static_cast<unsigned char>(b[at++]) & 0x3F);
    return value;
}

struct Psf {
    int width = 0, height = 0;
    // Runs parallel to characters: index g means the same glyph in both, which firstGlyphs relies
    // on.
    std::vector<Bits> glyphs;
    std::vector<std::vector<char32_t>> characters;  // per glyph; empty without a table
};

// PSF1 and PSF2 as their headers describe them.
Psf decodePsf(const std::string &b) {
    Psf psf;
    std::size_t offset = 0, count = 0, rowBytes = 1;
    bool table = false, psf2 = false;
    // The first byte alone tells the two formats apart; a file that does not start with 0x36 is
    // read as PSF2.
    if (static_cast<unsigned char>(b[0]) == 0x36) {
        // Bit 0 of the mode byte doubles the glyph count, and either of the next two bits
        // announces a Unicode table. The width is 8 in this format, so rowBytes stays 1.
        count = (b[2] & 1) ? 512 : 256;
        table = (b[2] & 6) != 0;
        psf.width = 8;
        psf.height = static_cast<unsigned char>(b[3]);
        offset = 4;
    } else {
        psf2 = true;
        // The glyphs start where the header says, so a header of another length is skipped
        // correctly.
        offset = le32(b, 8);
        table = le32(b, 12) & 1;
        count = le32(b, 16);
        psf.height = static_cast<int>(le32(b, 24));
        psf.width = static_cast<int>(le32(b, 28));
        // Rows are padded to whole bytes: a width of 14 takes (14 + 7) / 8 = 2 bytes, a width of 8
        // takes one.
        rowBytes = static_cast<std::size_t>(psf.width + 7) / 8;
    }
    for (std::size_t g = 0; g < count; ++g) {
        Bits bits;
        for (int r = 0; r < psf.height; ++r) {
            std::string row;
            for (int c = 0; c < psf.width; ++c) {
                // Glyphs lie one after another, each as height rows of rowBytes bytes, with the
                // leftmost pixel in the highest bit. For 14x28 glyphs, column 9 of row 3 in glyph
                // 2 is in byte (2 * 28 + 3) * 2 + 1 = 119 after offset, at bit 6.
                const auto byte = static_cast<unsigned char>(
                    b[offset + (g * static_cast<std::size_t>(psf.height) + static_cast<std::size_t>(r)) * rowBytes +
                      static_cast<std::size_t>(c / 8)]);
                row += (byte >> (7 - c % 8)) & 1 ? '#' : '.';
            }
            bits.rows.push_back(row);
        }
        psf.glyphs.push_back(bits);
    }
    // Done before the early return, so that a font without a table still has one empty list for
    // each glyph.
    psf.characters.resize(count);
    if (!table) return psf;
    std::size_t at = offset + count * static_cast<std::size_t>(psf.height) * rowBytes;
    for (std::size_t g = 0; g < count; ++g) {
        // A marker, 0xFE in PSF2 and 0xFFFE in PSF1, starts the character sequences of a glyph.
        // They name no single character and are left out, but they must still be read through to
        // find the terminator. The flag starts afresh with each glyph.
        bool sequence = false;
        while (true) {
            char32_t value;
            if (psf2) {
                // 0xFF and 0xFE do not occur in UTF-8, so looking at one byte is enough to tell a
                // marker from a character before utf8At is called.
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
                value = utf8At(b, at);
            } else {
                value = static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
                // The position moves on before the value is tested, so the terminator is consumed
                // as well and the next glyph starts at its own entry.
                at += 2;
                if (value == 0xFFFF) break;
                if (value == 0xFFFE) {
                    sequence = true;
                    continue;
                }
            }
            if (!sequence) psf.characters[g].push_back(value);
        }
    }
    return psf;
}

// Leaves out control characters, DEL and surrogates. Both font readers apply it, because
// expectSameGlyphs compares the number of characters with the number of DEFINEs, and one character
// too many here would fail the test.
bool drawable(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF); }

CharacterBits firstGlyphs(const std::vector<Bits> &glyphs, const std::vector<std::vector<char32_t>> &characters) {
    // emplace does nothing when the character is already there, so the glyph with the lowest index
    // wins where several claim the same character.
    CharacterBits out;
    for (std::size_t g = 0; g < glyphs.size(); ++g)
        for (char32_t c : characters[g])
            if (drawable(c)) out.emplace(c, glyphs[g]);
    return out;
}

CharacterBits unifontBits() {
    std::ifstream in(unifontHex);
    CharacterBits out;
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto code = static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
        const std::string hex = line.substr(colon + 1);
        // 64 hex digits are 16 rows of 16 pixels; other lines are taken as 8 pixels wide, which
        // needs 32 digits.
        const int width = hex.size() == 64 ? 16 : 8;
        Bits bits;
        for (int r = 0; r < 16; ++r) {
            std::string row;
            for (int c = 0; c < width; ++c) {
                // The pixels are numbered through the whole glyph, four to a digit, highest bit
                // first. At width 16, row 2 and column 5 make pixel 37, which is digit 9 and its
                // bit 3 - 1 = 2.
                const int digit = std::stoi(hex.substr(static_cast<std::size_t>((r * width + c) / 4), 1), nullptr, 16);
                row += (digit >> (3 - (r * width + c) % 4)) & 1 ? '#' : '.';
            }
            bits.rows.push_back(row);
        }
        if (drawable(code)) out.emplace(code, bits);
    }
    return out;
}

// ------------------------------------------------------------ the command's output

struct Define {
    // Stays -1 when the source names the character in quotes instead of by its code, as in DEFINE
    // '€'.
    int code = -1;         // DEFINE 65
    char32_t character{};  // from U+XXXX in the comment
    // One byte for each column from the left, with the top row in bit 0.
    std::vector<std::uint8_t> columns;
};

// The DEFINEs of a written source, keyed by the character its comment names.
std::map<char32_t, Define> readDefines(const std::string &source) {
    std::map<char32_t, Define> out;
    std::istringstream in(source);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("DEFINE ", 0) != 0) continue;
        Define define;
        if (lines[i][7] != '\'') define.code = std::stoi(lines[i].substr(7));
        const std::size_t u = lines[i].rfind("U+");
        define.character = static_cast<char32_t>(std::stoul(lines[i].substr(u + 2), nullptr, 16));
        // The line below DEFINE is as long as the glyph is wide, and the eight rows of the drawing
        // follow it. A row may be shorter than that; the columns it does not reach stay dark.
        // Whatever is not a space counts as lit.
        const std::size_t width = lines[i + 1].size();
        define.columns.assign(width, 0);
        for (int r = 0; r < 8; ++r) {
            const std::string &row = lines[i + 2 + static_cast<std::size_t>(r)];
            for (std::size_t c = 0; c < row.size() && c < width; ++c)
                if (row[c] != ' ') define.columns[c] |= static_cast<std::uint8_t>(1u << r);
        }
        // A character defined twice keeps its last definition but counts once, so the comparison
        // of sizes in expectSameGlyphs notices the repetition.
        out[define.character] = define;
        // Together with the loop's own step this passes the ten lines of a block, so no row of a
        // drawing is taken for the start of a DEFINE.
        i += 9;
    }
    return out;
}

// The columns the font's glyph should become: rows first to first+7,
// whole cells or without empty edge columns (an empty glyph: half a cell).
std::vector<std::uint8_t> expectedColumns(const Bits &bits, int first, bool fixed) {
    // A glyph with fewer rows than the window reaches simply leaves the lower bits 0. With first =
    // 4, a pixel in row 5 sets bit 1, which is 0x02.
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(bits.width()), 0);
    for (int r = first; r < first + 8 && r < static_cast<int>(bits.rows.size()); ++r)
        for (int c = 0; c < bits.width(); ++c)
            if (bits.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#')
                columns[static_cast<std::size_t>(c)] |= static_cast<std::uint8_t>(1u << (r - first));
    if (fixed) return columns;
    while (!columns.empty() && columns.back() == 0) columns.pop_back();
    // The loop above has removed every column of an empty glyph, so its width comes from the cell:
    // 8 gives 4, 5 gives 3. Past this point at least one column is lit, and that one stops the
    // removal from the front.
    if (columns.empty()) return std::vector<std::uint8_t>(static_cast<std::size_t>(bits.width() + 1) / 2, 0);
    while (columns.front() == 0) columns.erase(columns.begin());
    return columns;
}

// The first row of the eight that keep the most lit pixels of all written
// glyphs, each glyph counted once, the highest on a tie.
int bestWindow(const CharacterBits &font) {
    // Being a set of drawings, it holds a glyph once even if many characters share it. Counting by
    // character would give such a glyph more weight and could move the window.
    std::set<std::vector<std::string>> glyphs;
    std::size_t height = 0;
    for (const auto &[c, bits] : font) glyphs.insert(bits.rows), height = std::max(height, bits.rows.size());
    int best = 0;
    long bestCount = -1;
    // A font of 16 rows is tried with first = 0 to 8. The lower bound of 8 gives fonts of fewer
    // rows one try, at row 0.
    for (std::size_t first = 0; first + 8 <= std::max<std::size_t>(height, 8); ++first) {
        long count = 0;
        for (const auto &rows : glyphs)
            for (std::size_t r = first; r < first + 8 && r < rows.size(); ++r)
                count += std::count(rows[r].begin(), rows[r].end(), '#');
        // Only a larger count replaces the best one, so the window nearest the top stays on a tie.
        if (count > bestCount) bestCount = count, best = static_cast<int>(first);
    }
    return best;
}

// Compares a whole run with the font as read here. The sizes and the lookup of each character
// together find missing as well as additional DEFINEs. A failed ASSERT leaves only this function,
// so the calling test goes on with its next font.
void expectSameGlyphs(const CharacterBits &font, const ProcessResult &run, int first, bool fixed,
                      const std::string &what) {
    ASSERT_EQ(run.status, 0) << what << run.err;
    ASSERT_EQ(run.out.rfind("\xEF\xBB\xBF", 0), 0u) << what << ": no byte order mark";
    const std::map<char32_t, Define> defines = readDefines(run.out);
    EXPECT_EQ(defines.size(), font.size()) << what;
    // Counts the characters whose columns differ. Only the first five get a message of their own,
    // so that a shifted window in a large font does not flood the output; the total is reported
    // after the loop.
    int wrong = 0;
    for (const auto &[c, bits] : font) {
        const auto found = defines.find(c);
        if (found == defines.end()) {
            ADD_FAILURE() << what << ": U+" << std::hex << unsigned(c) << " not written";
        } else if (found->second.columns != expectedColumns(bits, first, fixed) && ++wrong <= 5) {
            ADD_FAILURE() << what << ": U+" << std::hex << unsigned(c) << " drawn otherwise";
        }
    }
    EXPECT_EQ(wrong, 0) << what;
    EXPECT_NE(run.err.find(std::to_string(font.size()) + " Zeichen geschrieben"), std::string::npos) << run.err;
}

// ------------------------------------------------------------ writers of test fonts

std::string hexRow(const std::string &row) {
    std::string out;
    for (std::size_t c = 0; c < row.size(); c += 8) {
        int byte = 0;
        // Pixels beyond the end of the row become 0 bits, which fills the last byte on the right:
        // \"######\" gives FC, and a row of 14 pixels gives two bytes.
        for (std::size_t k = 0; k < 8; ++k) byte = byte << 1 | (c + k < row.size() && row[c + k] == '#');
        char text[4];
        std::snprintf(text, sizeof text, "%02X", byte);
        out += text;
    }
    return out;
}

std::string bdfOf(const CharacterBits &font, const char *registry, const char *encoding) {
    // The first glyph sets the size for all of them, so the font must not be empty and its glyphs
    // must share one cell. Each BBX is that whole cell, so no glyph is moved within it.
    const int width = font.begin()->second.width(), height = static_cast<int>(font.begin()->second.rows.size());
    std::string out = "STARTFONT 2.1\nFONT test\nSIZE 16 75 75\nFONTBOUNDINGBOX " + std::to_string(width) + " " +
                      std::to_string(height) + " 0 -4\nSTARTPROPERTIES 2\nCHARSET_REGISTRY \"" + registry +
                      "\"\nCHARSET_ENCODING \"" + encoding + "\"\nENDPROPERTIES\nCHARS " +
                      std::to_string(font.size()) + "\n";
    for (const auto &[c, bits] : font) {
        out += "STARTCHAR c" + std::to_string(c) + "\nENCODING " + std::to_string(c) + "\nDWIDTH " +
               std::to_string(width) + " 0\nBBX " + std::to_string(width) + " " + std::to_string(height) +
               " 0 -4\nBITMAP\n";
        for (const std::string &row : bits.rows) out += hexRow(row) + "\n";
        out += "ENDCHAR\n";
    }
    return out + "ENDFONT\n";
}

std::string yaffOf(const CharacterBits &font) {
    std::string out = "# written by the test\nname: test\nencoding: unicode\n\n";
    for (const auto &[c, bits] : font) {
        char label[16];
        std::snprintf(label, sizeof label, "u+%04x:\n", unsigned(c));
        out += label;
        // Taken by copy, because the replacement of '#' by yaff's '@' must not change the font
        // that is compared later.
        for (std::string row : bits.rows) {
            std::replace(row.begin(), row.end(), '#', '@');
            out += "    " + row + "\n";
        }
        out += "\n";
    }
    return out;
}

CharacterBits consoleFont(const std::string &name) {
    const Psf psf = decodePsf(readAllGz(consoleFonts + name));
    return firstGlyphs(psf.glyphs, psf.characters);
}

// The Latin-1 BDF needs this cut: its ENCODING numbers are the characters' own codes, which agree
// with ISO 8859-1 only below 256.
CharacterBits withCharactersBelow(const CharacterBits &font, char32_t limit) {
    CharacterBits out;
    for (const auto &[c, bits] : font)
        if (c < limit) out.emplace(c, bits);
    return out;
}

// ------------------------------------------------------------ tests

TEST(FontImport, ConsoleFontsGiveTheirOwnBits) {
    struct Case {
        const char *font;
        bool fixed;
    };
    const Case cases[] = {
        {"Uni2-VGA8.psf.gz", true},    {"Uni2-VGA8.psf.gz", false},          {"Lat15-VGA16.psf.gz", false},
        {"Lat15-VGA16.psf.gz", true},  {"Lat15-Terminus28x14.psf.gz", false}, {"Uni2-VGA28x16.psf.gz", true},
    };
    for (const Case &c : cases) {
        const CharacterBits font = consoleFont(c.font);
        // Guards against a reader that finds next to nothing, which would leave few glyphs to
        // compare.
        ASSERT_GT(font.size(), 200u) << c.font;
        std::vector<std::string> args = {"font", consoleFonts + c.font};
        if (c.fixed) args.push_back("--fixed");
        expectSameGlyphs(font, runBild(args), bestWindow(font), c.fixed, c.font);
    }
}

TEST(FontImport, UncompressedPsfAndOneWithoutTableAreRead) {
    ScratchDir dir;
    std::string bytes = readAllGz(consoleFonts + "Lat15-VGA8.psf.gz");
    dir.write("plain.psf", bytes);
    // A font of eight rows has only one window, so the first row is 0 without a search.
    expectSameGlyphs(consoleFont("Lat15-VGA8.psf.gz"), runBild({"font", dir.file("plain.psf")}), 0, false, "plain");
    // Without its table, glyph i is code page 437 code i.
    const Psf psf = decodePsf(bytes);
    // Clears the mode byte, which now says 256 glyphs and no table. The file is then cut after the
    // 4 header bytes and 256 * 8 bytes of glyphs, 2052 in all.
    bytes[2] = 0;
    dir.write("bare.psf", bytes.substr(0, 4 + 256 * 8));
    const ProcessResult run = runBild({"font", dir.file("bare.psf"), "--fixed"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<int, std::vector<std::uint8_t>> byCode;
    for (const auto &[c, define] : readDefines(run.out)) byCode[define.code] = define.columns;
    // One less than the 256 glyphs. It is also the 4 characters present and the 251 missing that
    // the summary in the yaff label test adds up to.
    EXPECT_EQ(byCode.size(), 255u);
    for (int code : {1, 65, 127, 129, 176, 219, 255})
        EXPECT_EQ(byCode[code], expectedColumns(psf.glyphs[static_cast<std::size_t>(code)], 0, true)) << code;
    EXPECT_NE(run.err.find("die Schrift hat alle Zeichen der Codepage 437"), std::string::npos) << run.err;
}

TEST(FontImport, UnifontHexGivesItsBits) {
    const CharacterBits font = unifontBits();
    ASSERT_GT(font.size(), 50000u);
    expectSameGlyphs(font, runBild({"font", unifontHex, "--rows", "4-11"}), 4, false, "unifont");
}

// A BDF and a yaff font written here from a console font's bits: ISO10646,
// Latin-1 (the characters below 256 by their codes) and yaff's u+ labels.
TEST(FontImport, BdfAndYaffGiveTheBitsTheyWereWrittenWith) {
    ScratchDir dir;
    const CharacterBits font = consoleFont("Lat15-VGA16.psf.gz");
    const CharacterBits latin1 = withCharactersBelow(font, 0x100);
    dir.write("u.bdf", bdfOf(font, "ISO10646", "1"));
    dir.write("l.bdf", bdfOf(latin1, "ISO8859", "1"));
    dir.write("f.yaff", yaffOf(font));
    expectSameGlyphs(font, runBild({"font", dir.file("u.bdf")}), bestWindow(font), false, "ISO10646 BDF");
    // The window is searched in the reduced font: with fewer glyphs the ink can lie differently
    // from that of the full one.
    expectSameGlyphs(latin1, runBild({"font", dir.file("l.bdf"), "--fixed"}), bestWindow(latin1), true, "Latin-1 BDF");
    expectSameGlyphs(font, runBild({"font", dir.file("f.yaff"), "--rows", "3-10"}), 3, false, "yaff");
}

// Boxes smaller than the cell stand where their offsets put them: the
// fixture's cell is 12 rows, the baseline 2 rows above the bottom.
TEST(FontImport, BdfBoxesArePlacedInTheCell) {
    auto cell = [](std::vector<std::string> rows) { return Bits {rows}; };
    // The baseline runs below row 9: 'A' ends there, while 'g' reaches down into rows 10 and 11.
    // The space has a drawing too, since it must be written although nothing in it is lit.
    const CharacterBits expected = {
        {U' ', cell({"......", "......", "......", "......", "......", "......", "......", "......", "......",
                     "......", "......", "......"})},
        {U'A', cell({"......", "......", "......", ".###..", "#...#.", "#...#.", "#####.", "#...#.", "#...#.",
                     "#...#.", "......", "......"})},
        {U'g', cell({"......", "......", "......", "......", "......", "......", "..###.", ".#..#.", ".#..#.",
                     "..###.", "....#.", ".###.."})},
        {U'€', cell({"......", "..####", ".#....", "######", ".#....", "######", ".#....", "..####", "......",
                     "......", "......", "......"})},
    };
    // bestWindow has a tie to settle here: rows 2 to 9 and rows 3 to 10 both keep 47 of the 55 lit
    // pixels, so the cut starts at row 2.
    for (bool fixed : {false, true}) {
        std::vector<std::string> args = {"font", fixtures + "small.bdf"};
        if (fixed) args.push_back("--fixed");
        expectSameGlyphs(expected, runBild(args), bestWindow(expected), fixed, "small.bdf");
    }
    // Rows 4 to 11 keep only 41 pixels, so this passes only if --rows overrides the search.
    expectSameGlyphs(expected, runBild({"font", fixtures + "small.bdf", "--rows", "4-11"}), 4, false, "rows 4-11");
}

// Every kind of yaff label; a glyph with only a tag is no character, and
// code page 437 characters are written by their codes.
TEST(FontImport, YaffLabelsNameTheirCharacters) {
    const ProcessResult run = runBild({"font", fixtures + "small.yaff"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<char32_t, Define> defines = readDefines(run.out);
    std::map<char32_t, int> codes;
    for (const auto &[c, define] : defines) codes[c] = define.code;
    const std::map<char32_t, int> expected = {{U'A', 65}, {U'ü', 129}, {U'☺', 1}, {U'€', -1}, {U' ', 32}};
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(defines.at(U' ').columns, std::vector<std::uint8_t>(3, 0));  // half the widest cell, rounded up
    EXPECT_EQ(defines.at(U'€').columns, defines.at(U'☺').columns);
    // Bit 0 is the top row: 0x7E lights rows 1 to 6, the sides of the letter, and 0x09 lights rows
    // 0 and 3, its top and its bar.
    EXPECT_EQ(defines.at(U'A').columns, (std::vector<std::uint8_t> {0x7E, 0x09, 0x09, 0x09, 0x7E}));
    EXPECT_NE(run.out.find("DEFINE '€'  // U+20AC\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DEFINE 129  // ü U+00FC\n"), std::string::npos) << run.out;
    // The summary names what code page 437 has and the font lacks: all but 1, 32, 65 and 129.
    EXPECT_NE(run.err.find("5 Zeichen geschrieben (yaff, proportional)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("der Schrift fehlen 251 Zeichen der Codepage 437: 2 ☻, 3 ♥,"), std::string::npos)
        << run.err;
    // Neighbours in the list show what is left out between them: 32 here and 129 in the next
    // check. The list above starts at 2, so 1 is left out as well.
    EXPECT_NE(run.err.find(", 31 ▼, 33 !,"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", 128 Ç, 130 é,"), std::string::npos) << run.err;
}

// A 16-row font whose ink lies in rows 5 to 12 only: the default cut keeps
// exactly those and loses nothing; rows 0 to 7 lose what lies below.
TEST(FontImport, TallFontsAreCutWhereTheInkIs) {
    ScratchDir dir;
    // A PSF1 header with mode 0 and height 16. The length is given because the third byte is 0 and
    // would otherwise end the string there.
    std::string psf("\x36\x04\x00\x10", 4);
    // The first 33 glyphs are blank. In the others 0x81 lights both edge columns in each of the
    // rows 5 to 12, so only the window starting at 5 keeps all ink. Glyph 65 in row 5 is (65 ^ 5)
    // | 0x81 = 0xC5.
    for (int g = 0; g < 256; ++g)
        for (int r = 0; r < 16; ++r) psf += static_cast<char>(r >= 5 && r <= 12 && g >= 33 ? (g ^ r) | 0x81 : 0);
    dir.write("middle.psf", psf);
    const ProcessResult middle = runBild({"font", dir.file("middle.psf"), "--fixed"});
    ASSERT_EQ(middle.status, 0) << middle.err;
    EXPECT_NE(middle.err.find("Zeilen 5 bis 12 von 16: 0 leuchtende Pixel abgeschnitten"), std::string::npos)
        << middle.err;
    const std::map<char32_t, Define> defines = readDefines(middle.out);
    EXPECT_EQ(defines.at(U'A').columns.size(), 8u);
    std::uint8_t first = 0;  // column 0 of 'A' (65): rows 5 to 12 all lit by the 0x80 bit
    for (int r = 0; r < 8; ++r) first |= static_cast<std::uint8_t>(1u << r);
    EXPECT_EQ(defines.at(U'A').columns[0], first);
    const ProcessResult top = runBild({"font", dir.file("middle.psf"), "--rows", "0-7"});
    ASSERT_EQ(top.status, 0) << top.err;
    long lost = 0;  // rows 8 to 12 of every glyph from 33 on
    // Glyphs 64 and 65 differ only in a bit that 0x81 covers, so they look the same, yet both are
    // added. The reported loss counts each glyph, unlike bestWindow, which counts each drawing
    // once.
    for (int g = 33; g < 256; ++g)
        for (int r = 8; r <= 12; ++r) lost += __builtin_popcount(static_cast<unsigned>((g ^ r) | 0x81) & 0xFF);
    EXPECT_NE(top.err.find("Zeilen 0 bis 7 von 16: " + std::to_string(lost) + " leuchtende"), std::string::npos)
        << top.err;
    // Ink in rows 6 to 9 only: rows 2 to 9 up to 6 to 13 keep it all; the highest win.
    std::string low("\x36\x04\x00\x10", 4);
    for (int g = 0; g < 256; ++g)
        for (int r = 0; r < 16; ++r) low += static_cast<char>(r >= 6 && r <= 9 && g >= 33 ? 0x3C : 0);
    dir.write("low.psf", low);
    const ProcessResult tie = runBild({"font", dir.file("low.psf")});
    EXPECT_NE(tie.err.find("Zeilen 2 bis 9 von 16: 0 leuchtende"), std::string::npos) << tie.err;
}

// The written source compiles with zedrapin --utf8 and draws the font's
// columns: a text of code page 437 characters (the graphics among them)
// and of one the code page lacks, against the glyphs as read here.
TEST(FontImport, WrittenSourceCompilesAndDrawsTheColumns) {
    ScratchDir dir;
    const CharacterBits font = consoleFont("Uni2-VGA8.psf.gz");
    const ProcessResult made = runBild({"font", consoleFonts + "Uni2-VGA8.psf.gz"});
    ASSERT_EQ(made.status, 0) << made.err;
    char32_t own = 0;  // a character the font draws outside code page 437
    // The map runs in ascending order and own is overwritten each time, so the highest such
    // character is used.
    for (const auto &[c, define] : readDefines(made.out))
        if (define.code < 0 && c > 0x2000) own = c;
    ASSERT_NE(own, 0u);
    std::u32string text = U"Grüß ☺→x ";
    text += own;
    std::string utf8;
    for (char32_t c : text) {
        // The text has to be UTF-8 for --utf8. ü, U+00FC, becomes C3 BC: 0xC0 | 3 and 0x80 | 0x3C.
        if (c < 0x80) utf8 += static_cast<char>(c);
        else if (c < 0x800) utf8 += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else
            utf8 += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
    }
    dir.write("font.zed", made.out);
    // The INCLUDE names font.zed without a directory, so both sources lie in the scratch
    // directory, which is also the working directory of the compiler.
    dir.write("text.zed", "INCLUDE \"font.zed\"\nSPACING 1\nTEXT1 \"" + utf8 + "\"\n");
    ProcessOptions options;
    options.workDir = dir.path;
    const ProcessResult compiled =
        runProcess(ZEDRAPIN, {ZEDRAPIN, "--utf8", dir.file("text.zed"), dir.file("out.rom")}, options);
    ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    std::vector<std::uint8_t> expected;
    for (char32_t c : text) {
        ASSERT_TRUE(font.count(c)) << unsigned(c);
        // The space in the text is an empty glyph in a cell of 8 columns: it adds four zero
        // columns here, then the one that SPACING 1 puts after each character.
        const std::vector<std::uint8_t> columns = expectedColumns(font.at(c), 0, false);
        expected.insert(expected.end(), columns.begin(), columns.end());
        expected.push_back(0);
    }
    const std::string image = dir.read("out.rom");
    // Has to hold before the comparison below, which takes the start of the image by the length of
    // the expected columns.
    ASSERT_EQ(image.size(), 8192u);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + static_cast<long>(expected.size())), expected);
}

// A font that is no font, or is cut short: status 2, a message naming the
// file, nothing on standard output.
TEST(FontImport, MalformedFontsWriteNothing) {
    ScratchDir dir;
    const std::string psf1 = readAllGz(consoleFonts + "Lat15-VGA8.psf.gz");
    const std::string psf2 = readAllGz(consoleFonts + "Lat15-Terminus28x14.psf.gz");
    std::ifstream gz(consoleFonts + "Lat15-VGA8.psf.gz", std::ios::binary);
    const std::string packed((std::istreambuf_iterator<char>(gz)), std::istreambuf_iterator<char>());
    std::string badHeader = psf2;
    badHeader[20] = 7;  // bytes per glyph that do not fit width and height
    // Stops after the first of the two rows its BBX promises. The cases add different endings:
    // nothing, the second row without ENDFONT, ENDCHAR one row too early, or a row that is not
    // hexadecimal.
    const std::string bdf =
        "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nSTARTCHAR A\nENCODING 65\nBBX 8 2 0 0\nBITMAP\nFF\n";
    // Tiny glyphs in a cell of 256x256 pixels: more memory than a font may take.
    std::string huge = "STARTFONT 2.1\nFONTBOUNDINGBOX 256 256 0 0\n";
    // 3000 cells of 256 * 256 pixels are 196,608,000 pixels, although the file itself holds one
    // lit pixel for each glyph.
    for (int i = 0; i < 3000; ++i)
        huge += "STARTCHAR a\nENCODING " + std::to_string(i) + "\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
    huge += "ENDFONT\n";
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // Each case is damaged in one place and names a piece of the message for exactly that damage,
    // so being refused for another reason does not pass. In bad.hex and bad.yaff the lines before
    // the damaged one are well formed, which makes the reported line number part of the check.
    const std::vector<Case> cases = {
        {"empty", "", "leer"},
        {"prose.txt", "Dies ist keine Schrift.\n", "keine bekannte Schrift"},
        {"cut.psf", psf1.substr(0, 1000), "PSF1-Schrift bricht ab"},
        {"cuttable.psf", psf1.substr(0, psf1.size() - 3), "Unicode-Tabelle bricht"},
        {"cut.psf.gz", packed.substr(0, packed.size() / 2), "gzip-Daten brechen ab"},
        {"broken.psf.gz", packed.substr(0, 20) + std::string(200, 'x'), "gzip"},
        {"cut2.psf", psf2.substr(0, 5000), "PSF2-Schrift bricht ab"},
        {"header2.psf", badHeader, "PSF2-Kopf ist ungültig"},
        {"cutchar.bdf", bdf, "ENDCHAR fehlt"},
        {"noend.bdf", bdf + "FF\nENDCHAR\n", "ENDFONT fehlt"},
        {"shortrows.bdf", bdf + "ENDCHAR\nENDFONT\n", "BITMAP-Zeilen"},
        {"badrow.bdf", bdf + "XY\nENDCHAR\nENDFONT\n", "BITMAP-Zeile"},
        {"koi.bdf",
         "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nCHARSET_REGISTRY \"KOI8\"\nCHARSET_ENCODING \"R\"\n"
         "STARTCHAR A\nENCODING 65\nBBX 8 1 0 0\nBITMAP\nFF\nENDCHAR\nENDFONT\n",
         "KOI8-R wird nicht unterstützt"},
        {"huge.bdf", huge, "Millionen Pixel"},
        {"bad.hex", "0041:00000000000000000000000000000000\n0042:0000\n", "Zeile 2"},
        {"bad.yaff", "u+0041:\n    .@@.\n    .@x.\n", "Zeile 3"},
        {"cut.yaff", "name: x\nu+0041:\n", "bricht nach einer Marke ab"},
    };
    for (const Case &c : cases) {
        dir.write(c.name, c.bytes);
        const ProcessResult run = runBild({"font", dir.file(c.name)});
        EXPECT_EQ(run.status, 2) << c.name << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.name), std::string::npos) << c.name << ": " << run.err;
    }
}

TEST(FontImport, WrongCommandLinesAreRefused) {
    const std::string font = consoleFonts + "Uni2-VGA8.psf.gz";
    // A range must be eight rows from top to bottom: 0-8 has nine and 5-3 runs backwards. 4-11 is
    // well formed but reaches below the font's last row, so it can only be refused once the height
    // is known, and still gives status 1.
    const std::vector<std::vector<std::string>> lines = {
        {"font"}, {"font", font, font}, {"font", font, "--rows", "0-8"}, {"font", font, "--rows", "5-3"},
        {"font", font, "--rows", "x"}, {"font", font, "--rows", "4-11"},  // the font has rows 0 to 7
    };
    for (const std::vector<std::string> &args : lines) {
        const ProcessResult run = runBild(args);
        EXPECT_EQ(run.status, 1) << args.back() << run.err;
        EXPECT_EQ(run.out, "") << args.back();
    }
    // A file that cannot be read counts as a bad font and not as a wrong command line, hence
    // status 2.
    const ProcessResult missing = runBild({"font", "/nonexistent/font.psf"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
}

}  // namespace
