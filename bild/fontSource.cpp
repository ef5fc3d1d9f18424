#include "fontSource.h"

#include "consoleText.h"
#include "driver.h"
#include "sourceReader.h"

namespace {

// What the compiler says while it reads: its progress report is not ours
// to print, its complaints are kept for the user.
std::string compilerOut;
std::string compilerErr;

void keepConsole(ConsoleStream stream, std::string_view bytes) {
    (stream == ConsoleStream::err ? compilerErr : compilerOut).append(bytes);
}

// The compiler's complaint: its diagnostic, or the last line it printed
// (a file that cannot be opened is reported on standard output).
std::string complaint() {
    if (!compilerErr.empty()) return compilerErr;
    std::string text = compilerOut;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t lineStart = text.rfind('\n');
    return (lineStart == std::string::npos ? text : text.substr(lineStart + 1)) + "\n";
}

void takeGlyphs(Font &font) {
    bool seen[256] = {};
    for (const Glyph *g = glyphTable; g; g = g->next) {
        if (seen[g->code]) continue;  // newest first: the first of a code is the one in force
        seen[g->code] = true;
        if (g->code == 0) continue;   // a code 0 would end every string
        font.glyphs.push_back({g->code, std::vector<std::uint8_t>(g->columns, g->columns + g->width)});
    }
    for (const Section &section : sectionTable)
        if (section.text) font.assignsTexts = true;
}

}  // namespace

bool readFontSource(const std::string &name, Font &font, std::string &problem) {
    font = Font{};
    font.name = name;
    compilerOut.clear();
    compilerErr.clear();
    ConsoleHook previous = consoleHook;
    consoleHook = keepConsole;
    resetTables();
    resetReader();
    int status = 0;
    try {
        compileSource(name.c_str());
    } catch (const RunEnd &end) {
        status = end.status;
    }
    if (status == 0) takeGlyphs(font);
    resetReader();
    resetTables();
    consoleHook = previous;
    if (status != 0) problem = complaint();
    return status == 0;
}
