/*
 * Turns a command line into one run of a command on an EPROM image or a font and gives back the
 * exit status. runBild reads the whole line into a CommandLine, answers help and version, and
 * leaves the choice of the command to runCommand. The commands that write a file read their input
 * and build the result in memory first, so a failure on the way leaves the target untouched. The
 * helpers hand problems up as text or print them themselves, and the command then picks the
 * status. convert, info and verify are passed on with a ChipOptions made from the same line.
 */
#include "bild/bild.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bild/chipCommands.h"
#include "bild/fontImport.h"
#include "bild/fontSource.h"
#include "bild/gif.h"
#include "bild/imageInput.h"
#include "bild/outputFile.h"
#include "bild/picture.h"
#include "bild/play.h"
#include "bild/show.h"
#include "bild/sourceText.h"
#include "common/sections.h"
#include "compiler/zedrapin.h"

namespace vikoran::bild {

namespace {

const char programName[] = "vikoran-bild";

// The defaults and limits named here are plain text, while the code takes them from constants such
// as defaultWindow, defaultSpeed and defaultPictureColumns; a change of one needs a change of the
// other.
const char usageText[] =
    "Aufruf: vikoran-bild BEFEHL BILD ...\n"
    "\n"
    "  show BILD [ABSCHNITT...]           zeigt das Bild im Terminal, wie die Anzeige es zeigt\n"
    "  png BILD DATEI.png [ABSCHNITT...]  schreibt dieselbe Ansicht als PNG-Bild\n"
    "  play BILD [ABSCHNITT]              l\u00e4sst einen Abschnitt als Laufband laufen\n"
    "  gif BILD DATEI.gif [ABSCHNITT]     schreibt das Laufband als GIF-Animation, die endlos l\u00e4uft\n"
    "  source BILD [SCHRIFT.zed...]       gibt eine zedrapin-Quelle aus, die genau dieses Bild ergibt\n"
    "                                     (UTF-8 mit Byte-Order-Mark)\n"
    // The programmer's commands.
    "  convert BILD DATEI                 schreibt das Bild als Bin\u00e4rdatei, Intel HEX oder S-Record\n"
    "  info BILD                          Gr\u00f6\u00dfe, Format, Summe, CRC-32, leer?, Abschnitte\n"
    "  verify ERWARTET DUMP               vergleicht einen ausgelesenen Chip mit Bild oder Quelle (.zed)\n"
    "  font SCHRIFT                       macht aus einer Schrift (PSF, BDF, .hex, yaff) eine zedrapin-Quelle\n"
    "\n"
    "BILD ist ein EPROM-Abbild von 8192 Bytes, als Bin\u00e4rdatei, Intel HEX oder S-Record\n"
    "(am Inhalt erkannt). ABSCHNITT ist TEXT1, TEXT2, BLOCK1A bis\n"
    "BLOCK1F oder BLOCK2A bis BLOCK2F, in beliebiger Schreibweise; ohne ABSCHNITT zeigen\n"
    "show und png beide H\u00e4lften, play und gif die erste.\n"
    "\n"
    "Optionen:\n"
    "  --ascii            show: # und . statt Halbbl\u00f6cken; source: Quelle in ASCII, Zeichen\n"
    "                     au\u00dferhalb von ASCII als Escape\n"
    "  -o DATEI           source: schreibt die Quelle in DATEI, INCLUDE-Namen von deren Ordner aus\n"
    "  --width SPALTEN    show, png: Bildspalten je Zeile (Vorgabe: Terminalbreite, png 1024)\n"
    "  --window SPALTEN   play, gif: sichtbare Spalten des Laufbands (Vorgabe 80)\n"
    "  --speed SPALTEN    play, gif: Spalten je Sekunde (Vorgabe 30)\n"
    "  --lenient          liest auch eine Datei, die k\u00fcrzer oder l\u00e4nger als 8192 Bytes ist\n"
    "  --format FORMAT    convert: bin, ihex oder srec (Vorgabe: nach der Endung von DATEI,\n"
    "                     .hex .ihx .ihex Intel HEX, .srec .s19 .mot S-Record, sonst bin)\n"
    "  --json             info, verify: ein JSON-Objekt statt des Berichts\n"
    "  --png DATEI.png    verify: den Dump als Bild, abweichende Spalten markiert\n"
    "  --utf8             verify: die Quelle als UTF-8 lesen, wie zedrapin --utf8\n"
    "  --offset N         verify: den Dump eines gr\u00f6\u00dferen Chips ab Adresse N vergleichen\n"
    "  --fixed            font: ganze Zellen statt proportionaler Zeichen\n"
    "  --rows VON-BIS     font: nur diese Zeilen, h\u00f6chstens 8 (Vorgabe: die 8 mit den meisten Pixeln)\n"
    "  --help             zeigt diese Hilfe\n"
    "  --version          zeigt die Version\n"
    "\n"
    "Exit-Status: 0 Erfolg, 1 falscher Aufruf, 2 Datei nicht les- oder schreibbar (oder keine Schrift).\n"
    "verify: 0 gleich, 1 verschieden, 2 Datei nicht lesbar oder falscher Aufruf.\n";

struct CommandLine {
    std::string command;
    // May be empty after parsing: runCommand or the command itself has to check the count before
    // it takes an element.
    std::vector<std::string> arguments;  // after the command: the image first
    bool lenient = false, ascii = false, help = false, version = false;
    std::string output;  // source: -o, the file the source goes to; empty for standard output
    // A width of 0 means that none was given, which the option itself cannot say because its range
    // begins at 1; show then takes the terminal's width and png its own default.
    int width = 0, window = defaultWindow, speed = defaultSpeed;
    ChipOptions chip;  // convert, info, verify
    FontCut fontCut;  // font: --fixed, --rows
};

}  // namespace

// Stands outside the unnamed namespace, like usageError and writeStdout, because the chip commands
// call it too.
void complain(const std::string &text) {
    std::string line = std::string(programName) + ": " + text + "\n";
    std::fputs(line.c_str(), stderr);
}

int usageError(const std::string &text) {
    complain(text);
    std::fputs("vikoran-bild --help zeigt die Aufrufe.\n", stderr);
    return statusUsage;
}

namespace {

// Takes the text only if all of it is a number within low and high; value is written on success
// alone, so a refused option leaves the default in place. "80x" fails because strtol stops at the
// x, and an empty text needs its own test because strtol would give 0 with nothing left over.
bool readCount(const char *text, int low, int high, int &value) {
    char *end = nullptr;
    // strtol sets errno when the number overflows but never clears it, so an older error would be
    // taken for one of this call.
    errno = 0;
    long number = std::strtol(text, &end, 10);
    if (!*text || *end || errno || number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

// 0x2000 or 8192: an address in a chip of at most 64 KB. A leading zero
// of a decimal number is no octal.
bool readAddress(const std::string &text, long &value) {
    // The length test keeps a bare "0x" out of the hex case; it is then read as decimal, stops at
    // the x and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    char *end = nullptr;
    errno = 0;
    // The base is given outright and not left to strtol, so "010" is 10, while "0x2000" has lost
    // its prefix and gives 8192.
    const long number = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
    // The test of the first character keeps out the blanks and signs that strtol would skip. A
    // letter in a decimal number, as in "a5", passes it but is caught by *end.
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0])) || *end || errno || number < 0 ||
        number > 65535)
        return false;
    value = number;
    return true;
}

// The options of convert, info and verify; false for a name of none.
bool chipOption(const std::string &name, const std::string &value, ChipOptions &chip, std::string &problem) {
    // The result tells only whether the name is known. A known option with a bad value gives true
    // and sets problem, so that takeOption does not report it as unknown.
    if (name == "--json") chip.json = true;
    else if (name == "--utf8") chip.utf8 = true;
    else if (name == "--format") {
        chip.format = value;
        if (value.empty()) problem = "--format braucht bin, ihex oder srec";
    } else if (name == "--png") {
        chip.png = value;
        if (value.empty()) problem = "--png braucht einen Namen";
    }
    else if (name == "--offset") {
        if (!readAddress(value, chip.offset)) problem = "--offset braucht eine Adresse von 0 bis 65535";
    } else return false;
    return true;
}

// One option and its value; problem is set when it is wrong.
void takeOption(const std::string &arg, const std::string &name, const std::string &value, CommandLine &line,
                std::string &problem) {
    // Options are stored whatever the command is, as it may still follow on the line; runCommand
    // checks later that -o goes with source. A name found neither here nor by chipOption ends as
    // an unknown option.
    if (name == "--help" || name == "-h") line.help = true;
    else if (name == "--version") line.version = true;
    else if (name == "--lenient") line.lenient = true;
    else if (name == "--ascii") line.ascii = true;
    else if (name == "-o") {
        line.output = value;
        // Refusing an empty name lets the rest of the code read an empty output as "no -o given".
        if (value.empty()) problem = "-o braucht einen Dateinamen";
    } else if (name == "--width") {
        if (!readCount(value.c_str(), 1, 65535, line.width)) problem = "--width braucht eine Spaltenzahl ab 1";
    } else if (name == "--window") {
        if (!readCount(value.c_str(), 1, 65535, line.window)) problem = "--window braucht eine Spaltenzahl ab 1";
    } else if (name == "--speed") {
        if (!readCount(value.c_str(), 1, 10000, line.speed)) problem = "--speed braucht 1 bis 10000 Spalten je Sekunde";
    } else if (name == "--fixed") {
        line.fontCut.fixed = true;
    } else if (name == "--rows") {
        if (!parseRowRange(value, line.fontCut)) problem = "--rows braucht VON-BIS, h\u00f6chstens 8 Zeilen (etwa 4-11)";
    } else if (!chipOption(name, value, line.chip, problem)) problem = "unbekannte Option " + arg;
}

// Options may stand anywhere; "--" ends them. A wrong option keeps the
// first problem and the rest is read on, so that the command is known
// wherever it stands: verify tells a wrong command line by its own status.
bool parseCommandLine(int argc, char **argv, CommandLine &line, std::string &problem) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // A lone "-" is too short for an option and counts as an argument, as does everything
        // after "--".
        if (!options || arg.size() < 2 || arg[0] != '-') {
            // The first word that is no option is the command, even when options stand before it.
            if (line.command.empty()) line.command = arg;
            else line.arguments.push_back(arg);
            continue;
        }
        std::string value, wrong;
        const std::size_t equals = arg.find('=');
        // Without an equals sign, find gives npos and substr returns the whole word; "--width=40"
        // splits into "--width" and "40".
        const std::string name = arg.substr(0, equals);
        // An option with a value has to be listed here as well as in takeOption or chipOption.
        // Otherwise its value would be read as the next argument and the form with an equals sign
        // would be refused.
        const bool takesValue = name == "--width" || name == "--window" || name == "--speed" || name == "--format" ||
                                name == "--png" || name == "--offset" || name == "-o" || name == "--rows";
        if (takesValue) {
            if (equals != std::string::npos) value = arg.substr(equals + 1);
            else if (i + 1 < argc) value = argv[++i];
            else
                wrong = name + (name == "--format" || name == "--png" ? " braucht einen Namen"
                                : name == "-o"                         ? " braucht einen Dateinamen"
                                : name == "--rows"                     ? " braucht VON-BIS"
                                                                       : " braucht eine Zahl");
        } else if (equals != std::string::npos) {
            // A switch without a value is refused when one is attached, as in "--json=1".
            wrong = "unbekannte Option " + arg;
        }
        // An option already found wrong is not passed on, so the message about the missing value
        // is not replaced by one about an empty value.
        if (wrong.empty()) takeOption(arg, name, value, line, wrong);
        if (problem.empty()) problem = wrong;
    }
    return problem.empty();
}

// The named sections, or both halves without names.
bool sectionsOf(const std::vector<std::string> &names, std::vector<int> &sections) {
    // The indices keep the order of the names, and a name given twice stays in twice. On false the
    // message is already out, and the caller only returns statusUsage.
    sections.clear();
    for (const std::string &name : names) {
        const int index = sectionIndex(name);
        if (index < 0) {
            usageError("unbekannter Abschnitt \"" + name + "\" (TEXT1, TEXT2, BLOCK1A bis BLOCK2F)");
            return false;
        }
        sections.push_back(index);
    }
    // play and gif use only the first entry, so without a name they show TEXT1.
    if (sections.empty()) sections = {sectionText1, sectionText2};
    return true;
}

// Needs at least one argument, which runCommand makes sure of before it calls a command that loads
// an image. A warning is printed and the image is used all the same.
bool loadImage(const CommandLine &line, ImageInput &image) {
    std::string problem, warning;
    if (!readImageFile(line.arguments[0], line.lenient, image, problem, warning)) {
        complain(problem);
        return false;
    }
    if (!warning.empty()) complain(warning);
    return true;
}

// NO_COLOR counts when it is set to something, as in the editor.
bool noColourAsked() {
    const char *value = std::getenv("NO_COLOR");
    return value && value[0] != '\0';
}

// Asked by show only: output sent to a file or a pipe gets no colour even when NO_COLOR is unset.
bool colourWanted() { return isatty(STDOUT_FILENO) && !noColourAsked(); }

int terminalWidth() {
    winsize size {};
    // A terminal may report 0 columns when its size was never set; that counts as unknown and
    // leads on to COLUMNS.
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    int columns = 0;
    // Serves mostly output that is no terminal. COLUMNS has to be exported to be seen here, and a
    // value that is no count from 1 to 65535 falls through to 80.
    if (const char *text = std::getenv("COLUMNS"); text && readCount(text, 1, 65535, columns)) return columns;
    return 80;
}

}  // namespace

bool writeStdout(const std::string &text) {
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may only fill the buffer, so a full disk can show up as late as the flush. The flush
    // stands left of && so that it runs even after a short write.
    ok = std::fflush(stdout) == 0 && ok;
    if (!ok) complain("Standardausgabe kann nicht geschrieben werden");
    return ok;
}

namespace {

int showCommand(const CommandLine &line) {
    std::vector<int> sections;
    // The names are checked before the image is read, so an unknown section gives status 1 even if
    // the image is missing too.
    if (!sectionsOf({line.arguments.begin() + 1, line.arguments.end()}, sections)) return statusUsage;
    ImageInput image;
    if (!loadImage(line, image)) return statusFile;
    ShowStyle style;
    style.width = line.width > 0 ? line.width : terminalWidth();
    style.ascii = line.ascii;
    style.colour = colourWanted();
    return writeStdout(showSections(image.bytes, sections, style)) ? statusOk : statusFile;
}

int pngCommand(const CommandLine &line) {
    if (line.arguments.size() < 2) return usageError("png braucht ein Bild und den Namen der PNG-Datei");
    std::vector<int> sections;
    if (!sectionsOf({line.arguments.begin() + 2, line.arguments.end()}, sections)) return statusUsage;
    ImageInput image;
    if (!loadImage(line, image)) return statusFile;
    // The width counts image columns per row, not pixels of the PNG; 0 stands for no --width.
    const Picture picture = drawPicture(image.bytes, sections, line.width > 0 ? line.width : defaultPictureColumns);
    std::vector<std::uint8_t> png;
    if (!encodePng(picture, png)) {
        complain(line.arguments[1] + ": das PNG-Bild kann nicht erzeugt werden");
        return statusFile;
    }
    std::string problem;
    // Device and inode identify the image that was read whatever path or link led to it, which a
    // comparison of names could not do.
    if (!replaceFile(line.arguments[1], png, image.device, image.inode, problem)) {
        complain(problem);
        return statusFile;
    }
    return statusOk;
}

int playCommand(const CommandLine &line) {
    // The image counts as an argument, so two arguments are an image and one section.
    if (line.arguments.size() > 2) return usageError("play zeigt einen Abschnitt");
    std::vector<int> sections;
    if (!sectionsOf({line.arguments.begin() + 1, line.arguments.end()}, sections)) return statusUsage;
    ImageInput image;
    if (!loadImage(line, image)) return statusFile;
    PlayOptions options;
    options.window = line.window;
    options.speed = line.speed;
    // Only NO_COLOR is asked here; the test for a terminal in colourWanted belongs to show.
    options.colour = !noColourAsked();
    std::string problem;
    // The status comes from playSection as it is, and a problem is printed whatever that status
    // says.
    const int status = playSection(image.bytes, sections[0], options, problem);
    if (!problem.empty()) complain(problem);
    return status;
}

// The band of play as an animated GIF file.
int gifCommand(const CommandLine &line) {
    if (line.arguments.size() < 2) return usageError("gif braucht ein Bild und den Namen der GIF-Datei");
    if (line.arguments.size() > 3) return usageError("gif zeigt einen Abschnitt");
    // Checked here and not while parsing, because the limit holds for gif alone and play takes up
    // to 65535 columns.
    if (line.window > gifWindowLimit)
        return usageError("--window ist für gif höchstens " + std::to_string(gifWindowLimit) + " Spalten breit");
    std::vector<int> sections;
    if (!sectionsOf({line.arguments.begin() + 2, line.arguments.end()}, sections)) return statusUsage;
    ImageInput image;
    if (!loadImage(line, image)) return statusFile;
    GifOptions options;
    options.window = line.window;
    options.speed = line.speed;
    std::vector<std::uint8_t> gif;
    if (!encodeGif(image.bytes, sections[0], options, gif)) {
        complain(line.arguments[1] + ": das GIF-Bild kann nicht erzeugt werden");
        return statusFile;
    }
    std::string problem;
    if (!replaceFile(line.arguments[1], gif, image.device, image.inode, problem)) {
        complain(problem);
        return statusFile;
    }
    return statusOk;
}

// ---- source: fonts, INCLUDE names and the written source ----

// The name an INCLUDE of the written source gives a font. On standard
// output, the name as given; in a file, a name found as written that is
// not absolute is given from the file's folder on, so that the source
// compiles where it is written. A name found only in the search folders
// is found there again.
std::string includeName(const std::string &name, bool foundAsWritten, const std::string &output) {
    namespace fs = std::filesystem;
    // The name stays as given when there is no output file to start from, when the font came from
    // the search folders, or when it is absolute.
    if (output.empty() || !foundAsWritten || name[0] == '/') return name;
    std::error_code error;
    // Made absolute before the file name is cut off, since the parent of a bare "a.zed" would be
    // an empty path.
    const fs::path folder = fs::absolute(fs::path(output), error).parent_path();
    if (error) return name;
    // Run in /w with the output "out/a.zed", the font "fonts/x.zed" becomes "../fonts/x.zed", the
    // way from /w/out to it.
    const fs::path relative = fs::relative(fs::absolute(fs::path(name), error), folder, error);
    // When no relative path can be formed, the name as given is still the best there is.
    return error || relative.empty() ? name : relative.string();
}

// A font already read, with the identity of its file, so that a second name or a link to the same
// file finds it again.
struct ReadFont {
    Font font;
    std::uint64_t device, inode;
};

// Reads the fonts named on the command line, each file once however often
// it is named. False after a complaint.
bool readFonts(const CommandLine &line, std::vector<Font> &fonts) {
    std::vector<ReadFont> read;
    for (std::size_t i = 1; i < line.arguments.size(); ++i) {
        const std::string &name = line.arguments[i];
        // A font not found as written is looked for where zedrapin will look
        // for the INCLUDE of the source, so that "fonts/normal.zed" works anywhere.
        std::string path = name;
        // Asks only whether the name exists. A file that exists but cannot be read is not searched
        // for elsewhere; its own error is reported.
        const bool foundAsWritten = access(name.c_str(), F_OK) == 0;
        if (!foundAsWritten) {
            const std::string found = zedrapin::findInSearchFolders(name.c_str());
            // If the search finds nothing, path stays the name as given and opening it brings the
            // complaint.
            if (!found.empty()) path = found;
        }
        std::string problem;
        InputFile file;
        if (!openRegularFile(path, file, problem)) {  // a folder or a FIFO is refused before the compiler sees it
            complain(problem);
            return false;
        }
        // Opened only to check the kind of file and to learn device and inode; readFontSource gets
        // the path.
        closeInputFile(file);
        // Points into the vector read, which grows only when nothing was found, so the pointer
        // stays valid while it is used.
        const ReadFont *known = nullptr;
        for (const ReadFont &earlier : read)
            if (earlier.device == file.device && earlier.inode == file.inode) known = &earlier;
        Font font;
        if (known) {
            font = known->font;
        } else {
            bool readsOutput = false;
            // The output name goes along to find out whether the font itself reads that file;
            // writing the source there would destroy a part of its own input.
            if (!readFontSource(path, font, problem, line.output, readsOutput)) {
                // The text is printed as it stands, without the program's prefix; the line after
                // it names the font as the user gave it.
                std::fputs(problem.c_str(), stderr);
                complain(name + ": die Schrift enthält einen Fehler");
                return false;
            }
            if (readsOutput) {
                complain(line.output + ": wird von der Schrift " + name + " gelesen und nicht überschrieben");
                return false;
            }
            // Stored before the name is set, because each mention of the file gets its own INCLUDE
            // name below.
            read.push_back({font, file.device, file.inode});
        }
        // Formed from the name on the command line and not from path, so a font out of the search
        // folders keeps its short name.
        font.name = includeName(name, foundAsWritten, line.output);
        fonts.push_back(font);
    }
    return true;
}

// A font that cannot be read ends the command before anything is written, even if the others were
// fine.
int sourceCommand(const CommandLine &line) {
    ImageInput image;
    if (!loadImage(line, image)) return statusFile;
    std::vector<Font> fonts;
    if (!readFonts(line, fonts)) return statusFile;
    const std::string source = makeSource(image.bytes, fonts, line.arguments[0], nullptr,
                                          line.ascii ? SourceForm::ascii : SourceForm::utf8, line.output);
    if (line.output.empty()) return writeStdout(source) ? statusOk : statusFile;
    std::string problem;
    if (!replaceFile(line.output, std::vector<std::uint8_t>(source.begin(), source.end()), image.device, image.inode,
                     problem)) {
        complain(problem);
        return statusFile;
    }
    return statusOk;
}

// ---- end of source ----

// ---- font: a bitmap font turned into a font source ----

// The whole source is made in memory and written only when complete.
int fontCommand(const CommandLine &line) {
    if (line.arguments.size() != 1) return usageError("font braucht genau eine Schriftdatei");
    const std::string &name = line.arguments[0];
    ImportedFont font;
    std::string problem, source, summary;
    if (!readFontFile(name, font, problem)) {
        complain(problem);
        return statusFile;
    }
    // Rows count from 0, so for a font 16 rows high 15 is the last one; "--rows 20-23" fails with
    // the status for a wrong command line, any other failure with that for a file.
    if (!makeImportedSource(font, line.fontCut, name, source, summary, problem)) {
        // Rows the font does not have are a wrong command line, not a wrong font.
        if (line.fontCut.lastRow >= font.height) return usageError(problem);
        complain(problem);
        return statusFile;
    }
    if (!writeStdout(source)) return statusFile;
    // The summary goes to the error stream, so it does not end up in a source redirected to a
    // file.
    std::fputs(summary.c_str(), stderr);
    return statusOk;
}

// ---- end of font ----

// The programmer's commands: convert, info, verify; -1 for another.
int runChipCommand(const CommandLine &line) {
    // Arguments and lenient are kept in CommandLine because other commands use them too; they are
    // copied over here, and the parsed line stays unchanged.
    ChipOptions options = line.chip;
    options.arguments = line.arguments;
    options.lenient = line.lenient;
    if (line.command == "convert") return convertCommand(options);
    if (line.command == "info") return infoCommand(options);
    if (line.command == "verify") return verifyCommand(options);
    // Works as a sign for "not mine" because the exit statuses are 0 or more.
    return -1;
}

int runCommand(const CommandLine &line) {
    if (line.command.empty()) return usageError("kein Befehl angegeben");
    if (!line.output.empty() && line.command != "source") return usageError("-o gilt nur für source");
    // font and the chip commands come before the test for an image because they check their
    // arguments and word the message themselves.
    if (line.command == "font") return fontCommand(line);
    if (const int status = runChipCommand(line); status >= 0) return status;
    // A new command has to be added here and get its own line below; with the first alone it would
    // fall through to sourceCommand.
    const bool known = line.command == "show" || line.command == "png" || line.command == "play" || line.command == "source"
                       || line.command == "gif";
    if (!known) return usageError("unbekannter Befehl \"" + line.command + "\"");
    // The commands below take the first argument without looking, so this test has to stay ahead
    // of them.
    if (line.arguments.empty()) return usageError(line.command + " braucht ein Bild");
    if (line.command == "show") return showCommand(line);
    if (line.command == "png") return pngCommand(line);
    if (line.command == "play") return playCommand(line);
    if (line.command == "gif") return gifCommand(line);
    return sourceCommand(line);
}

}  // namespace

int runBild(int argc, char **argv) {
    CommandLine line;
    std::string problem;
    if (!parseCommandLine(argc, argv, line, problem)) {
        // The message is printed for verify as well; only the status differs. The command is known
        // here even if the wrong option stood before it, as parsing goes on to the end.
        const int status = usageError(problem);
        return line.command == "verify" ? statusFile : status;  // verify keeps 1 for "they differ"
    }
    // Help and version need neither a command nor an image, and help wins if both are given. A
    // wrong option anywhere on the line has already ended the run.
    if (line.help) return writeStdout(usageText) ? statusOk : statusFile;
    if (line.version) return writeStdout(std::string(programName) + " " VIKORAN_VERSION "\n") ? statusOk : statusFile;
    try {
        return runCommand(line);
    } catch (const std::bad_alloc &) {
        complain("zu wenig Speicher");
        return statusFile;
    }
}

}  // namespace vikoran::bild
