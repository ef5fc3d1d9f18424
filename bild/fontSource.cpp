#include "bild/fontSource.h"

#include <unordered_set>

#include "compiler/zedrapin.h"

namespace vikoran::bild {

namespace {

void takeGlyphs(const zedrapin::CompileResult &result, Font &font) {
    std::unordered_set<char32_t> seen;
    for (const zedrapin::CompiledGlyph &g : result.glyphs) {
        if (!seen.insert(g.code).second) continue;  // newest first: the first of a code is the one in force
        if (g.code == 0) continue;   // a code 0 would end every string
        font.glyphs.push_back({g.code, g.columns});
    }
    for (const zedrapin::CompiledSection &section : result.sections)
        if (section.hasText) font.assignsTexts = true;
}

}  // namespace

bool readFontSource(const std::string &name, Font &font, std::string &problem) {
    bool readsPath = false;
    return readFontSource(name, font, problem, std::string(), readsPath);
}

// The font is read by its whole path, however long; its own INCLUDEs are
// found as zedrapin finds them.
bool readFontSource(const std::string &name, Font &font, std::string &problem, const std::string &path,
                    bool &readsPath) {
    font = Font{};
    font.name = name;
    zedrapin::CompileOptions options;
    options.goal = zedrapin::CompileGoal::read;
    options.keep = true;
    options.outputName = path.empty() ? nullptr : path.c_str();
    const zedrapin::CompileResult result = zedrapin::compileSources({zedrapin::CompileSource::file, name, {}}, options);
    readsPath = result.readsOutput;
    if (result.status != 0) {
        problem = result.diagnostic.shown;
        return false;
    }
    takeGlyphs(result, font);
    return true;
}

}  // namespace vikoran::bild
