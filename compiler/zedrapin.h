// The compiler's one way in: a whole compile, from the main source to the
// image, in one call. The command line (runCompiler) is a thin shell around
// it; every other program that compiles a source calls only this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/eprom.h"
#include "common/imageFormats.h"
#include "common/sections.h"
#include "compiler/consoleText.h"
#include "compiler/diagnostics.h"

namespace vikoran::zedrapin {

// Longer file names are cut to so many characters, as every name the
// compiler reads.
constexpr std::size_t nameLimit = 80;

// The main source of a compile.
struct CompileSource {
    enum Kind {
        named,  // a file named as on the command line: cut to 80 characters like every name the compiler reads
        file,   // a file by its whole path, however long; what it includes follows the compiler's rules
        text,   // a text in memory, compiled as if it were the file at name (its INCLUDEs are found from there)
    };
    Kind kind = named;
    std::string name;
    std::string_view bytes;  // text: the source itself
};

// How far a compile goes.
enum class CompileGoal {
    read,   // the statements only: the glyphs and the section texts
    check,  // also the image, drawn and reported as for writing (--check)
    write,  // also the image file
};

struct CompileOptions {
    CompileGoal goal = CompileGoal::write;
    bool utf8 = false;  // --utf8: every source file read as UTF-8
    ImageFormat format = ImageFormat::binary;
    const char *outputName = nullptr;  // write: the image file, null when the command line named none
    // The report is kept in the result instead of printed, and the glyphs and
    // section texts are copied into it.
    bool keep = false;
};

struct CompiledGlyph {
    char32_t code;  // its glyph code (cp437.h)
    std::vector<std::uint8_t> columns;
};

struct CompiledSection {
    bool hasText = false;
    std::string text;              // one byte per character (a glyph of its own stands as 0xFF)
    std::vector<char32_t> codes;   // every character's glyph code
    std::uint16_t spacing = 1;
};

struct ReportLine {
    ConsoleStream stream;
    std::string text;  // UTF-8, without its line end
};

struct CompileResult {
    int status = 0;  // the exit status: 0, a diagnostic's number, or 255
    CompileDiagnostic diagnostic;  // when status is not 0
    bool imageDrawn = false;
    std::uint8_t image[imageSize] = {};      // when imageDrawn
    // Only with keep:
    std::vector<CompiledGlyph> glyphs;       // every glyph, newest first: the first of a code draws it
    CompiledSection sections[sectionCount];  // in the order of sectionLayout
    std::vector<ReportLine> report;
    bool readsOutput = false;  // outputName is one of the files the compile read
};

// Compiles the source from the empty state and leaves the empty state
// behind; tests and other programs run many compiles in one process. An
// opener set in sourceOpener (sourceReader.h) still opens every file.
CompileResult compileSources(const CompileSource &source, const CompileOptions &options);

// Where an included name that is not found as written would be found in the
// folders of ZEDRAPIN_PATH or in the installed data folder; empty when in none.
std::string findInSearchFolders(const char *name);

// The empty state: no glyphs, no section texts, no source open, no image
// file begun.
void resetCompiler();

}  // namespace vikoran::zedrapin
