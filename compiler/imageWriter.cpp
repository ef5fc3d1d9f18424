#include "compiler/imageWriter.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "common/cp437.h"
#include "common/eprom.h"
#include "common/utf8.h"
#include "compiler/consoleText.h"
#include "compiler/diagnostics.h"
#include "compiler/driver.h"
#include "compiler/outputFile.h"
#include "compiler/sourceReader.h"

namespace vikoran::zedrapin {

namespace {

bool overflowFlag = false;
EpromImage image;

// Where the next column of the section being drawn goes, and where the
// section ends; columns of a text too long for its section are counted but
// not drawn.
std::size_t drawAt = 0;
std::size_t drawEnd = 0;

void drawColumns(const std::uint8_t *columns, std::size_t count) {
    std::size_t room = drawAt < drawEnd ? drawEnd - drawAt : 0;
    std::size_t drawn = count < room ? count : room;
    if (drawn > 0) std::memcpy(image + drawAt, columns, drawn);
    drawAt += count;
}

void reportSection(const Section &section, std::uint64_t byteCount) {
    std::string text = "Max:";
    addNumber(text, section.capacity, 5);
    if (byteCount > section.capacity) {
        text += " Byte   ist   ";
        addNumber(text, byteCount - section.capacity, 5);
        text += " Bytes zu lang ! \n";
        overflowFlag = true;
    } else {
        text += " Byte   noch  ";
        addNumber(text, section.capacity - byteCount, 5);
        text += " Bytes frei ! \n";
    }
    writeConsole(ConsoleStream::out, text);
}

// A text read byte for byte whose bytes at this place are the UTF-8 of a
// character that code page 437 has: the source was most likely saved as
// UTF-8, and the hint says how to read it so.
// Gives the line it printed.
std::string hintAtUtf8(const Section &section, std::size_t at) {
    if (section.readAsUtf8) return "";
    char32_t value = 0;
    std::size_t length = decodeUtf8(std::string_view(section.text + at, section.length - at), value);
    if (length == 0 || unicodeToCp437(value) < 0) return "";
    std::string text = "Hinweis: \"";
    text.append(section.text + at, length);
    text += "\" ist UTF-8; zedrapin --utf8 liest die Quelle als UTF-8\n";
    writeConsole(ConsoleStream::err, text);
    return text;
}

char32_t codeAt(const Section &section, std::size_t at) {
    return section.codes ? section.codes[at] : static_cast<std::uint8_t>(section.text[at]);
}

[[noreturn]] void missingGlyph(const Section &section, std::size_t at) {
    char32_t code = codeAt(section, at);
    std::string text = "Zeichen ";
    addNumber(text, glyphNumber(code));
    text += " '";
    appendUtf8(text, glyphCharacter(code));
    text += "' nicht in Zeichentabelle";
    writeConsole(ConsoleStream::out, text + "\n");
    std::string hint = hintAtUtf8(section, at);
    discardOutput();
    noteFailure({"", 0, 0, 0, text, text + "\n" + hint});
    endRun(exitFailure);
}

// Draws the columns of the newest glyph of the character at this place of
// the text; gives its width.
std::uint16_t emitGlyph(const Section &section, std::size_t at) {
    const Glyph *glyph = newestGlyph(codeAt(section, at));
    if (!glyph) missingGlyph(section, at);
    drawColumns(glyph->columns, glyph->width);
    return glyph->width;
}

// Draws one section at its place in the image, which starts out all zero;
// gives its byteCount.
std::uint64_t writeSection(int index) {
    const Section &section = sectionTable[index];
    std::string text = "... Schreibe ";
    text += sectionLayout[index].name;
    text += "     ";
    writeConsole(ConsoleStream::out, text);
    if (!section.text) {
        printText("kein String definiert !\n");
        return 0;
    }
    drawAt = sectionLayout[index].address;
    drawEnd = drawAt + section.capacity;
    std::uint64_t byteCount = 0;
    for (std::size_t i = 0; i < section.length; ++i) {
        std::uint16_t width = emitGlyph(section, i);
        drawAt += section.spacing;  // the spacing's columns stay zero
        byteCount += width + section.spacing;
    }
    reportSection(section, byteCount);
    return byteCount;
}

void writeHalf(int half) {
    int whole = wholeHalfSection(half);
    if (sectionTable[whole].text) {
        writeSection(whole);
        return;
    }
    for (int i = 0; i < blocksPerHalf; ++i) writeSection(firstBlockOf(half) + i);
}

[[noreturn]] void failReport(int error) {
    discardOutput();
    reportOutFailure(error);
    std::string text;
    addText(text, "Standardausgabe konnte nicht geschrieben werden: ");
    text += std::strerror(error);
    noteFailure({"", 0, 0, 0, text, text + "\n"});
    endRun(exitFailure);
}

// Draws both halves; returns only when the image may be written.
void drawImage() {
    std::memset(image, 0, sizeof image);
    for (int half = 0; half < halfCount; ++half) writeHalf(half);
    if (overflowFlag) {
        const char shown[] = "Error:  Outputfile nicht angelegt \n";
        printText(shown);
        discardOutput();
        noteFailure({"", 0, 0, 0, "Outputfile nicht angelegt", shown});
        endRun(exitFailure);
    }
    // The report must have reached its reader before the image counts as written.
    if (int error = flushConsole()) failReport(error);
}

}  // namespace

void writeImage(const char *outputName, ImageFormat format) {
    printText("\nErzeuge Outputfile\n");
    openOutput(outputName);
    drawImage();
    if (format == ImageFormat::binary) {
        commitOutput(image, sizeof image);
        return;
    }
    const std::string text = writeImageFormat(image, sizeof image, format);
    commitOutput(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

const std::uint8_t *drawnImage() {
    return image;
}

void checkImage() {
    printText("\nErzeuge Outputfile\n");
    drawImage();
}

void resetImageWriter() {
    discardOutput();
    overflowFlag = false;
    drawAt = drawEnd = 0;
}

}  // namespace vikoran::zedrapin
