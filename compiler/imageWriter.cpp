#include "imageWriter.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "consoleText.h"
#include "cp437.h"
#include "driver.h"
#include "sourceReader.h"

namespace {

bool overflowFlag = false;
std::FILE *outputFile = nullptr;
const char *outputPath = nullptr;
bool outputRemovable = false;  // only a regular file is ours to remove, never a device
const std::uint8_t zeroBytes[4096] = {};

void removeOutput() {
    if (outputRemovable) std::remove(outputPath);
    outputRemovable = false;
}

[[noreturn]] void failOutput() {
    discardImage();
    endRun(exitFailure);
}

void writeBytes(const std::uint8_t *bytes, std::size_t count) {
    if (count > 0 && std::fwrite(bytes, 1, count, outputFile) != count) failOutput();
}

void writeZeros(std::uint64_t count) {
    while (count > 0) {
        std::size_t part = count < sizeof zeroBytes ? static_cast<std::size_t>(count) : sizeof zeroBytes;
        writeBytes(zeroBytes, part);
        count -= part;
    }
}

void createOutput(const char *name) {
    outputFile = name ? std::fopen(name, "wb") : nullptr;
    if (!outputFile) cannotOpen(name ? name : "(null)");
    outputPath = name;
    struct stat info;
    outputRemovable = fstat(fileno(outputFile), &info) == 0 && S_ISREG(info.st_mode);
}

void closeOutput() {
    std::FILE *file = outputFile;
    outputFile = nullptr;
    if (std::fclose(file) != 0) failOutput();
}

std::uint64_t writeSection(int index);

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

void writeHalf(int wholeSection, int firstBlock) {
    if (sectionTable[wholeSection].text) {
        writeSection(wholeSection);
        return;
    }
    for (int i = 0; i < blocksPerHalf; ++i) writeSection(firstBlock + i);
}

[[noreturn]] void missingGlyph(std::uint8_t code) {
    std::string text = "Zeichen ";
    addNumber(text, code);
    text += " '";
    appendUtf8(text, cp437Visible(code));
    text += "' nicht in Zeichentabelle\n";
    writeConsole(ConsoleStream::out, text);
    failOutput();
}

std::uint16_t emitGlyph(std::uint8_t code) {
    const Glyph *glyph = glyphTable;
    while (glyph && glyph->code != code) glyph = glyph->next;
    if (!glyph) missingGlyph(code);
    writeBytes(glyph->columns, glyph->width);
    return glyph->width;
}

std::uint64_t writeSection(int index) {
    const Section &section = sectionTable[index];
    std::string text = "... Schreibe ";
    text += sectionLayout[index].name;
    text += "     ";
    writeConsole(ConsoleStream::out, text);
    if (!section.text) {
        printText("kein String definiert !\n");
        writeZeros(section.capacity);
        return 0;
    }
    std::uint64_t byteCount = 0;
    for (std::size_t i = 0; i < section.length; ++i) {
        std::uint16_t width = emitGlyph(static_cast<std::uint8_t>(section.text[i]));
        writeZeros(section.spacing);
        byteCount += width + section.spacing;
    }
    reportSection(section, byteCount);
    if (byteCount < section.capacity) writeZeros(section.capacity - byteCount);
    return byteCount;
}

}  // namespace

void writeImage(const char *outputName) {
    printText("\nErzeuge Outputfile\n");
    createOutput(outputName);
    for (int half = 0; half < halfCount; ++half) writeHalf(wholeHalfSection(half), firstBlockOf(half));
    closeOutput();
    if (overflowFlag) {
        printText("Error:  Outputfile nicht angelegt \n");
        failOutput();
    }
    outputRemovable = false;
}

void discardImage() {
    if (outputFile) {
        std::fclose(outputFile);
        outputFile = nullptr;
    }
    removeOutput();
}

void resetImageWriter() {
    discardImage();
    overflowFlag = false;
    outputPath = nullptr;
}
