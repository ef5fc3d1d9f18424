#include "compiler/driver.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "common/cp437.h"
#include "common/eprom.h"
#include "compiler/consoleText.h"
#include "compiler/sourceReader.h"
#include "compiler/tokenizer.h"
#include "compiler/zedrapin.h"

#ifndef VIKORAN_VERSION
#define VIKORAN_VERSION "0"
#endif
#ifndef ZEDRAPIN_BUILD_DATE
#define ZEDRAPIN_BUILD_DATE "Jan 01 1970"
#endif
#ifndef ZEDRAPIN_BUILD_TIME
#define ZEDRAPIN_BUILD_TIME "00:00:00"
#endif

namespace vikoran::zedrapin {

Glyph *glyphTable = nullptr;
namespace {
Glyph *glyphIndex[256];  // the newest glyph of each code page 437 code, the front-most in the list

// The newest glyph of each character of its own, by a hash of its code.
struct OwnGlyphEntry {
    OwnGlyphEntry *next;
    char32_t code;
    Glyph *newest;
};
constexpr std::size_t ownBucketCount = 4096;
OwnGlyphEntry *ownBuckets[ownBucketCount];

OwnGlyphEntry *&ownBucket(char32_t code) {
    return ownBuckets[(code * 2654435761u) >> 20 & (ownBucketCount - 1)];
}

OwnGlyphEntry *findOwnEntry(char32_t code) {
    for (OwnGlyphEntry *entry = ownBucket(code); entry; entry = entry->next)
        if (entry->code == code) return entry;
    return nullptr;
}
}  // namespace
Section sectionTable[sectionCount];
std::uint16_t currentSpacing = 1;

namespace {

constexpr std::uint16_t widthLimit = 65535;

void defineGlyph(char32_t code);
void assignSection(int index, const char *text);

const char banner[] =
    "\n\n* * * * * * * * * * * * *   Z E D R A P I N   * * * * * * * * * * * * * * * * *\n"
    "\nVIKORAN - Zeichencompiler\n";
const char credit[] = "  VIKORAN-Werkstatt";

std::string compiledLine() {
    std::string text = "Compiled: ";
    text += ZEDRAPIN_BUILD_DATE;
    text += "  ";
    text += ZEDRAPIN_BUILD_TIME;
    text += credit;
    text += '\n';
    return text;
}

void printUsage(const char *name) {
    std::string text = "\nAufruf:   ";
    text += name;
    text += "  <Inputfile>  <Outputfile> \n\n";
    text += compiledLine();
    text += "\nEine Programmbeschreibung finden Sie in der Datei ZEDRAPIN.DOC\n\n";
    writeConsole(ConsoleStream::out, text);
}

// The options, after the usage text; they may stand anywhere.
void printOptions() {
    printText("Optionen (an beliebiger Stelle; nach \"--\" ist jedes Argument eine Datei):\n"
              "  --utf8      alle Quelldateien als UTF-8 lesen (eine Datei, die mit\n"
              "              der UTF-8-Marke EF BB BF beginnt, auch ohne diese Option)\n"
              "  --check     alles pr\x81" "fen wie beim \x9A" "bersetzen, keine Datei schreiben\n"
              "  --format bin|ihex|srec\n"
              "              das Outputfile als Bin\x84rdatei (Vorgabe), Intel HEX oder\n"
              "              Motorola S-Record f\x81r das Programmierger\x84t\n"
              "  --help, -h  diese Hilfe\n"
              "  --version   Versionsnummer und Compiled-Zeile\n"
              "\n"
              "INCLUDE sucht eine Datei, die es nicht so findet, wie sie geschrieben ist,\n"
              "im Ordner der einbindenden Datei, in den Ordnern von ZEDRAPIN_PATH\n"
              "(durch \":\" getrennt) und in ../share/zedrapin neben dem Programm.\n\n");
}

void printVersion() {
    std::string text = "\n";
    text += compiledLine();
    text += "Version " VIKORAN_VERSION "\n";
    writeConsole(ConsoleStream::out, text);
}

// A statement's argument: the very next token, which must be of its kind.
Token argumentOf(TokenKind kind, int diagnostic) {
    Token argument = nextToken();
    if (argument.kind != kind) fatal(diagnostic);
    return argument;
}

void sectionStatement(int index) {
    assignSection(index, argumentOf(TokString, diagExpectString).text);
}

void includeStatement() {
    Token argument = argumentOf(TokString, diagExpectString);
    // A name in a UTF-8 file was read as glyph codes like any string: the
    // file's name is the UTF-8 that the user typed.
    std::string name = reader.utf8 ? tokenAsUtf8() : std::string(argument.text);
    std::string text = "Open ";
    text += name;
    text += " \n\n";
    writeConsole(ConsoleStream::out, text);
    pushSource(name.c_str());
}

void spacingStatement() {
    std::uint32_t spacing = argumentOf(TokNumber, diagExpectNumber).value;
    if (spacing > 255) fatal(diagAbove255);  // a character constant of a glyph of its own
    currentSpacing = static_cast<std::uint16_t>(spacing);
}

void defineStatement() {
    defineGlyph(argumentOf(TokNumber, diagExpectCode).value);
}

void wordStatement(std::uint16_t keyword) {
    if (keyword < sectionCount) sectionStatement(keyword);
    else if (keyword == keywordInclude) includeStatement();
    else if (keyword == keywordDefine) defineStatement();
    else if (keyword == keywordSpacing) spacingStatement();
    else fatal(diagSyntax);  // a word of no statement, say a misspelt keyword
}

void fileEnd() {
    std::string text = "... FILEENDE  ";
    text += currentFileName();
    text += " \n";
    writeConsole(ConsoleStream::out, text);
    popSource();
}

void statementLoop() {
    while (sourceOpen()) {
        Token token = nextToken();
        switch (token.kind) {
        case TokEnd: fileEnd(); break;
        case TokComment: break;
        case TokWord: wordStatement(static_cast<std::uint16_t>(token.value)); break;
        default: fatal(diagSyntax);
        }
    }
}

// The header line: its run of "#" gives the width, the rest is a remark.
std::uint16_t readHeaderWidth() {
    if (reader.lookahead != '#') fatal(diagExpectHash);
    std::size_t width = skipHashRun(widthLimit);
    if (reader.lookahead == '#') fatal(diagBufferOverflow);  // the width would not fit its 16 bits
    skipLine();
    return static_cast<std::uint16_t>(width);
}

void setBit(int row, std::uint8_t &columnByte) {
    columnByte = static_cast<std::uint8_t>(columnByte | pixelMask(row));
}

void readRow(Glyph &glyph, int row) {
    std::uint8_t bit = 0;
    setBit(row, bit);
    readPictureRow(glyph.columns, glyph.width, bit);
}

// Glyphs and their columns are carved out of large blocks, released all at
// once: big sources define many of them.
struct GlyphBlock {
    GlyphBlock *next;
    std::size_t size;
    std::size_t used;
};
constexpr std::size_t glyphBlockSize = 1 << 16;
GlyphBlock *glyphBlocks = nullptr;

void *glyphMemory(std::size_t bytes) {
    bytes = (bytes + alignof(Glyph) - 1) / alignof(Glyph) * alignof(Glyph);
    GlyphBlock *block = glyphBlocks;
    if (!block || block->size - block->used < bytes) {
        std::size_t size = bytes > glyphBlockSize ? bytes : glyphBlockSize;
        void *raw = ::operator new(sizeof(GlyphBlock) + size, std::nothrow);
        if (!raw) fatal(diagNoMemory);
        block = new (raw) GlyphBlock{glyphBlocks, size, 0};
        glyphBlocks = block;
    }
    void *memory = reinterpret_cast<unsigned char *>(block + 1) + block->used;
    block->used += bytes;
    return memory;
}

void indexOwnGlyph(Glyph *glyph) {
    OwnGlyphEntry *entry = findOwnEntry(glyph->code);
    if (!entry) {
        OwnGlyphEntry *&bucket = ownBucket(glyph->code);
        entry = new (glyphMemory(sizeof(OwnGlyphEntry))) OwnGlyphEntry{bucket, glyph->code, nullptr};
        bucket = entry;
    }
    entry->newest = glyph;
}

Glyph *newGlyph(char32_t code, std::uint16_t width) {
    void *memory = glyphMemory(sizeof(Glyph) + width);
    auto *columns = static_cast<std::uint8_t *>(memory) + sizeof(Glyph);
    std::memset(columns, 0, width);
    glyphTable = new (memory) Glyph{glyphTable, code, width, columns};
    if (code < 256) glyphIndex[code] = glyphTable;
    else indexOwnGlyph(glyphTable);
    return glyphTable;
}

const char *programName(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

void defineGlyph(char32_t code) {
    skipLine();
    std::uint16_t width = readHeaderWidth();
    Glyph *glyph = newGlyph(code, width);
    for (int row = 0; row < pixelRows; ++row) readRow(*glyph, row);
}

// Every character's glyph code, when the token's first length characters
// hold a glyph of its own; otherwise null: the bytes are the codes.
char32_t *ownGlyphCodes(std::size_t length) {
    bool own = false;
    for (std::size_t i = 0; i < markedCount && markedChars[i].at < length; ++i) own = own || markedChars[i].code >= ownGlyphBase;
    if (!own) return nullptr;
    auto *codes = new (std::nothrow) char32_t[length];
    if (!codes) fatal(diagNoMemory);
    for (std::size_t i = 0; i < length; ++i) codes[i] = static_cast<unsigned char>(tokenText[i]);
    for (std::size_t i = 0; i < markedCount && markedChars[i].at < length; ++i) codes[markedChars[i].at] = markedChars[i].code;
    return codes;
}

void assignSection(int index, const char *text) {
    std::size_t length = std::strlen(text);  // a code 0 in the string ends the text
    Section &section = sectionTable[index];
    if (!section.text || section.room < length) {
        char *copy = new (std::nothrow) char[length + 1];
        if (!copy) fatal(diagNoMemory);
        delete[] section.text;
        section.text = copy;
        section.room = length;
    }
    std::memcpy(section.text, text, length + 1);
    delete[] section.codes;
    section.codes = ownGlyphCodes(length);
    section.length = length;
    section.spacing = currentSpacing;
    section.readAsUtf8 = reader.utf8;
}

// "--format NAME" or "--format=NAME": the image's file format; gives the
// index of the option's last argument.
int readFormatOption(int argc, char **argv, int arg, ImageFormat &format) {
    std::string_view option = argv[arg];
    std::string_view value;
    if (option.size() > 8) value = option.substr(9);
    else if (arg + 1 < argc) value = argv[++arg];
    if (!formatByName(value, format)) {
        writeConsole(ConsoleStream::err, "--format braucht bin, ihex oder srec\n");
        endRun(exitFailure);
    }
    return arg;
}

// What the command line asks for: the first two arguments that are no
// option name the source and the image, further ones are ignored.
struct CommandLine {
    const char *source = nullptr;
    CompileOptions options;
};

// Takes the option at arg, wherever it stands; gives the index of its last
// argument, or -1 when the argument is none of the options.
int readOption(int argc, char **argv, int arg, const char *name, CommandLine &line) {
    std::string_view option = argv[arg];
    if (option == "--help" || option == "-h") {
        printUsage(name);
        printOptions();
        endRun(0);
    }
    if (option == "--version") {
        printVersion();
        endRun(0);
    }
    if (option == "--utf8") line.options.utf8 = true;
    else if (option == "--check") line.options.goal = CompileGoal::check;
    else if (option == "--format" || option.starts_with("--format=")) return readFormatOption(argc, argv, arg, line.options.format);
    else return -1;
    return arg;
}

CommandLine readCommandLine(int argc, char **argv, const char *name) {
    CommandLine line;
    bool optionsEnded = false;  // after "--" every argument is a file
    for (int arg = 1; arg < argc; ++arg) {
        if (!optionsEnded && std::string_view(argv[arg]) == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded) {
            int last = readOption(argc, argv, arg, name, line);
            if (last >= 0) {
                arg = last;
                continue;
            }
        }
        if (!line.source) line.source = argv[arg];
        else if (!line.options.outputName) line.options.outputName = argv[arg];
    }
    return line;
}

int runProgram(int argc, char **argv) {
    const char *name = programName(argc > 0 && argv[0] ? argv[0] : "");
    writeConsole(ConsoleStream::out, banner);
    CommandLine line = readCommandLine(argc, argv, name);
    if (!line.source) {
        printUsage(name);
        endRun(exitFailure);
    }
    return compileSources({CompileSource::named, line.source, {}}, line.options).status;
}

}  // namespace

const Glyph *newestGlyph(char32_t code) {
    if (code < 256) return glyphIndex[code];
    const OwnGlyphEntry *entry = findOwnEntry(code);
    return entry ? entry->newest : nullptr;
}

void compileSource(const char *name) {
    startReader(name);
    printText("\nLese Inputfile\n\n");
    statementLoop();
}

void resetTables() {
    glyphTable = nullptr;
    for (Glyph *&newest : glyphIndex) newest = nullptr;
    for (OwnGlyphEntry *&bucket : ownBuckets) bucket = nullptr;
    while (glyphBlocks) {
        GlyphBlock *older = glyphBlocks->next;
        ::operator delete(glyphBlocks);
        glyphBlocks = older;
    }
    for (int i = 0; i < sectionCount; ++i) {
        delete[] sectionTable[i].text;
        delete[] sectionTable[i].codes;
        sectionTable[i] = {1, sectionLayout[i].capacity, nullptr, nullptr, 0, 0, false};
    }
    currentSpacing = 1;
}

int runCompiler(int argc, char **argv) {
    resetConsole();
    int status = 0;
    try {
        status = runProgram(argc, argv);
    } catch (const RunEnd &end) {
        status = end.status;
    }
    if (int error = flushConsole(); error && status == 0) {
        reportOutFailure(error);  // a report that did not arrive is no success
        status = exitFailure;
    }
    return status;
}

}  // namespace vikoran::zedrapin
