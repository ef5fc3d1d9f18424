// The compiler driver: command line, banner and usage, the statement loop,
// and the tables the statements fill for the image writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/sections.h"

namespace vikoran::zedrapin {

// The pixel columns of one character; the newest glyph of a code shadows
// the older ones.
struct Glyph {
    Glyph *next;
    char32_t code;  // its glyph code (cp437.h): a code page 437 code, or a character of its own
    std::uint16_t width;
    std::uint8_t *columns;  // width bytes, column 0 first, bit 0 the top row
};

struct Section {
    std::uint16_t spacing;
    std::uint16_t capacity;
    char *text;  // null until a section statement gives one; may be empty
    char32_t *codes;  // null unless the text holds glyphs of their own: then every character's glyph code
    std::size_t length;
    std::size_t room;  // characters the text's block holds, so that a new text can reuse it
    bool readAsUtf8;   // the text's file was read as UTF-8, not byte for byte
};

extern Glyph *glyphTable;
extern Section sectionTable[sectionCount];
extern std::uint16_t currentSpacing;

// The whole program, the command line around compileSources (zedrapin.h):
// gives the exit status.
int runCompiler(int argc, char **argv);

// Reads the whole source, the named file with everything it includes,
// into the tables; every error ends the run inside it. Only compileSources
// calls it, from the empty state.
void compileSource(const char *name);

// The newest glyph of a code, the one that draws it, or null; found
// without walking the list.
const Glyph *newestGlyph(char32_t code);

// Empties both tables and sets the spacing back: the state at the start.
void resetTables();

}  // namespace vikoran::zedrapin
