// Build step: reads a font source with the compiler and writes its glyphs
// as a C++ table for labelFont.h.
#include <cstdio>
#include <string>

#include "bild/fontSource.h"
#include "common/cp437.h"

using namespace vikoran;
using namespace vikoran::bild;

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: %s SCHRIFT.zed AUSGABE.cpp\n", argv[0]);
        return 1;
    }
    Font font;
    std::string problem;
    if (!readFontSource(argv[1], font, problem)) {
        std::fputs(problem.c_str(), stderr);
        return 2;
    }
    std::string out = "// Generated from the bundled font; do not edit.\n#include \"bild/labelFont.h\"\n\nnamespace vikoran::bild {\n\n";
    std::string table = "const LabelGlyph labelGlyphs[] = {\n";
    std::string columns = "const std::uint8_t labelColumns[] = {\n";
    std::size_t offset = 0, count = 0;
    for (const FontGlyph &g : font.glyphs) {
        if (g.code >= ownGlyphBase) continue;  // the labels are code page 437 texts
        ++count;
        // Appended piece by piece: some compilers warn wrongly about "text" + std::string.
        table += "    {";
        table += std::to_string(g.code);
        table += ", ";
        table += std::to_string(g.columns.size());
        table += ", ";
        table += std::to_string(offset);
        table += "},\n";
        columns += "   ";
        for (std::uint8_t c : g.columns) {
            columns += ' ';
            columns += std::to_string(c);
            columns += ',';
        }
        columns += '\n';
        offset += g.columns.size();
    }
    out += table;
    out += "};\nconst int labelGlyphCount = ";
    out += std::to_string(count);
    out += ";\n";
    out += columns;
    out += "};\n\n}  // namespace vikoran::bild\n";
    std::FILE *file = std::fopen(argv[2], "w");
    if (!file || std::fputs(out.c_str(), file) < 0 || std::fclose(file) != 0) {
        std::fprintf(stderr, "%s: kann nicht geschrieben werden\n", argv[2]);
        return 2;
    }
    return 0;
}
