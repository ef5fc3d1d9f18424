#include "compiler/zedrapin.h"

#include <cstdio>
#include <cstring>

#include "compiler/driver.h"
#include "compiler/imageWriter.h"
#include "compiler/sourceReader.h"

namespace vikoran::zedrapin {

namespace {

// A main source that is a text, or a file whose path is longer than the
// compiler keeps of a name, reaches the reader by a short stand-in name:
// the opener below puts the text or the real file in its place, and the
// folder beside it for what it includes. The stand-in's folder is a name
// no source writes by chance.
const std::string standInFolder = "\x01";
const std::string standInMain = standInFolder + "/\x01";

struct OpenerState {
    SourceOpener outer = nullptr;  // the opener in place before the compile
    bool standIn = false;          // the reader knows the main source as standInMain
    std::string mainPath;          // where the main file lies
    std::string mainFolder;        // its folder, for what it includes ("." for none)
    bool textPending = false;      // the main source is a text, not opened yet
    std::string_view text;
};
OpenerState opener;

std::FILE *openOuter(const char *name) {
    return opener.outer ? opener.outer(name) : std::fopen(name, "rb");
}

std::FILE *openText(std::string_view bytes) {
    static char none;
    // A stream over memory only reads: the text is never written through it.
    return fmemopen(bytes.empty() ? &none : const_cast<char *>(bytes.data()), bytes.size(), "rb");
}

std::FILE *openStandingIn(const char *name) {
    if (opener.textPending && name == (opener.standIn ? standInMain : opener.mainPath)) {
        opener.textPending = false;
        return openText(opener.text);
    }
    if (opener.standIn) {
        if (name == standInMain) return openOuter(opener.mainPath.c_str());
        if (std::strncmp(name, standInFolder.c_str(), standInFolder.size()) == 0 && name[standInFolder.size()] == '/')
            return openOuter((opener.mainFolder + (name + standInFolder.size())).c_str());
    }
    return openOuter(name);
}

std::string folderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "" : path.substr(0, slash);  // "" + "/x" is the root's x
}

// The name the reader is given for the main source; puts the opener in
// place where it needs one.
std::string readerName(const CompileSource &source) {
    opener = OpenerState{};
    if (source.kind == CompileSource::named) return source.name;
    opener.mainPath = source.name;
    opener.standIn = source.name.size() > nameLimit;
    opener.mainFolder = folderOf(source.name);
    opener.textPending = source.kind == CompileSource::text;
    opener.text = source.bytes;
    if (!opener.standIn && !opener.textPending) return source.name;
    opener.outer = sourceOpener;
    sourceOpener = openStandingIn;
    return opener.standIn ? standInMain : source.name;
}

void restoreOpener() {
    if (sourceOpener == openStandingIn) sourceOpener = opener.outer;
    opener = OpenerState{};
}

// The stand-in's name in what the compiler printed is the real one again.
void restoreName(std::string &text, const std::string &name) {
    if (!opener.standIn) return;
    for (std::size_t at = text.find(standInMain); at != std::string::npos; at = text.find(standInMain, at + name.size()))
        text.replace(at, standInMain.size(), name);
}

// The report of a compile that keeps it: whole lines per stream, in the
// order they were completed.
CompileResult *keeping = nullptr;
std::string pending[2];

void keepReport(ConsoleStream stream, std::string_view bytes) {
    std::string &line = pending[stream == ConsoleStream::err];
    for (char c : bytes) {
        if (c != '\n') {
            line += c;
            continue;
        }
        keeping->report.push_back({stream, line});
        line.clear();
    }
}

void endReport() {
    for (ConsoleStream stream : {ConsoleStream::out, ConsoleStream::err}) {
        std::string &line = pending[stream == ConsoleStream::err];
        if (!line.empty()) keeping->report.push_back({stream, line});
        line.clear();
    }
}

void takeTables(CompileResult &result) {
    for (const Glyph *g = glyphTable; g; g = g->next)
        result.glyphs.push_back({g->code, std::vector<std::uint8_t>(g->columns, g->columns + g->width)});
    for (int i = 0; i < sectionCount; ++i) {
        const Section &section = sectionTable[i];
        CompiledSection &kept = result.sections[i];
        kept.spacing = section.spacing;
        if (!section.text) continue;
        kept.hasText = true;
        kept.text.assign(section.text, section.length);
        for (std::size_t at = 0; at < section.length; ++at)
            kept.codes.push_back(section.codes ? section.codes[at] : static_cast<unsigned char>(section.text[at]));
    }
}

void runGoal(const std::string &name, const CompileOptions &options) {
    compileSource(name.c_str());
    if (options.goal == CompileGoal::check) checkImage();
    else if (options.goal == CompileGoal::write) writeImage(options.outputName, options.format);
}

}  // namespace

void resetCompiler() {
    resetImageWriter();
    resetReader();
    resetTables();
    runFailure = CompileDiagnostic{};
}

CompileResult compileSources(const CompileSource &source, const CompileOptions &options) {
    CompileResult result;
    resetCompiler();
    ConsoleHook previousHook = consoleHook;
    if (options.keep) {
        keeping = &result;
        consoleHook = keepReport;
    }
    readSourcesAsUtf8(options.utf8);
    const std::string name = readerName(source);
    try {
        runGoal(name, options);
    } catch (const RunEnd &end) {
        result.status = end.status;
    }
    if (result.status == 0 && options.goal != CompileGoal::read) {
        result.imageDrawn = true;
        std::memcpy(result.image, drawnImage(), imageSize);
    }
    if (options.keep) {
        if (result.status == 0) takeTables(result);
        result.readsOutput = options.outputName && readAsSource(options.outputName);
        endReport();
        for (ReportLine &line : result.report) restoreName(line.text, source.name);
        consoleHook = previousHook;
        keeping = nullptr;
    }
    result.diagnostic = runFailure;
    restoreName(result.diagnostic.file, source.name);
    restoreName(result.diagnostic.shown, source.name);
    restoreOpener();
    resetCompiler();
    return result;
}

}  // namespace vikoran::zedrapin
