#include "editor.h"

#include <sys/stat.h>

#include <cerrno>

#include "console.h"
#include "cp437.h"
#include "fillGoto.h"
#include "imageFile.h"
#include "keyCodes.h"
#include "screenKit.h"

// The start values that matter before start-up has run; start-up sets the rest.
EditorState editorState{{}, 0, leftColumn, topRow, 0, false, 0, false, false, false, false, "", "", true, 0};

namespace {

constexpr std::uint16_t previewLast = 1023;
constexpr int farewellBlankRow = 24;
constexpr std::uint8_t upperHalfBlock = 223;
constexpr std::uint8_t fullBlock = 219;
constexpr std::uint8_t dot = '.';
constexpr std::uint8_t blank = ' ';

constexpr std::string_view menuItems[] = {
    "Quit", "  Schreiben", "  Lesen", "  F\x81llen", "  Automat",
    "  Gehezu", "      PgUp", " PgDn", " Home", " End",
};

constexpr std::string_view creditLines[] = {
    "  Gezeichnet Pixel f\x81r Pixel, Spalte f\x81r Spalte.",
    "  8192 Bytes Licht f\x81r das Laufband.",
    "  Gute Fahrt und allzeit helle Zeichen!",
};

bool isExitKey(std::uint8_t code) {
    switch (code) {
    case 'A': case 'F': case 'G': case 'I': case 'L': case 'O': case 'Q': case 'S':
        return true;
    default:
        return false;
    }
}

void writeAt(int column, int row, std::string_view text) {
    moveCursor(column, row);
    writeText(text);
}

void clearRow(int row) {
    moveCursor(1, row);
    clearToEol();
}

void drawLabelsAndMenu() {
    writeAt(4, valueRow, "Hex");
    writeAt(4, highRow, "Hi");
    writeAt(4, lowRow, "Lo");
    moveCursor(4, menuRow);
    for (std::string_view item : menuItems) menuItem(item);
    writeAt(4, legendRow, "Prog  File       File   vonbis           Adress");
}

// A pixel column of the edit page: a set bit is the upper half block.
void drawEditColumn(int column, std::uint8_t value) { drawColumn(column, value, upperHalfBlock, dot); }

void drawEditByte(std::uint16_t address) {
    EditorState &s = editorState;
    const int x = s.cursorX;
    const std::uint8_t value = s.imageBuffer[address];
    writeAt(x, valueRow, hex2(value));
    writeAt(x, highRow, hex2(address >> 8));
    writeAt(x, lowRow, hex2(address));
    drawEditColumn(x, value);
    drawColumn(x + 1, 0, upperHalfBlock, blank);  // the spacer column
    s.cursorX = x + 2;
}

void drawEditPage() {
    drawLabelsAndMenu();
    for (std::uint16_t k = 0; k < pageBytes; ++k) drawEditByte(editorState.pageStart + k);
}

// Each byte twice as wide, as two equal columns of full blocks.
void drawPreviewPage() {
    EditorState &s = editorState;
    for (std::uint16_t k = 0; k < pageBytes; ++k) {
        const std::uint8_t value = s.imageBuffer[s.pageStart + k];
        drawColumn(s.cursorX, value, fullBlock, blank);
        drawColumn(s.cursorX + 1, value, fullBlock, blank);
        s.cursorX += 2;
    }
}

void startAutomat() {
    editorState.automat = true;
    editorState.previewEnd = previewLast;
    editorState.pageStart = 0;
    for (int row : {statusRow, valueRow, highRow, lowRow, menuRow, legendRow}) clearRow(row);
}

void pageUp() {
    editorState.pageStart = editorState.pageStart + pageBytes > lastPageStart ? lastPageStart : editorState.pageStart + pageBytes;
}

void pageDown() { editorState.pageStart = editorState.pageStart < pageBytes ? 0 : editorState.pageStart - pageBytes; }

void handleExtendedKey() {
    editorState.editKey = readKey();
    if (editorState.editKey == scanUp) --editorState.cursorY;
    if (editorState.editKey == scanDown) ++editorState.cursorY;
    if (editorState.editKey == scanRight) editorState.cursorX += 2;
    if (editorState.editKey == scanLeft) editorState.cursorX -= 2;
    clampCursor();
    if (editorState.editKey == scanPgUp) pageUp();
    if (editorState.editKey == scanPgDn) pageDown();
    if (editorState.editKey == scanHome) editorState.pageStart = 0;
    if (editorState.editKey == scanEnd) editorState.pageStart = lastPageStart;
}

void drawPixelUnderCursor() {
    const EditorState &s = editorState;
    drawEditColumn(s.cursorX, s.imageBuffer[(s.cursorX - leftColumn) / 2 + s.pageStart]);
}

// The rows are tried in turn against the same key, as the key table reads.
void handleKey() {
    if (editorState.editKey == '+') {
        editBit(true);
        drawPixelUnderCursor();
        clampCursor();
    }
    if (editorState.editKey == '-') {
        editBit(false);
        drawPixelUnderCursor();
        clampCursor();
    }
    if (editorState.editKey == 'A') startAutomat();
    if (editorState.editKey == 'F') fillCommand();
    if (editorState.editKey == 'L') loadImage();
    if (editorState.editKey == 'S') saveImage();
    if (editorState.editKey == 'G') gotoCommand();
    editorState.quitFlag = false;
    if (editorState.editKey == 'Q' && confirm("PROGRAMM BEENDEN ?? ")) editorState.quitFlag = true;
    if (editorState.editKey == codeExtended) handleExtendedKey();
}

// A file named when the editor was started is loaded at once, as L, Enter
// and J would load it; a name that does not exist yet is kept for the save.
void loadStartImage(std::string_view imageName) {
    editorState.fileName = imageName;
    struct stat info {};
    if (lstat(cp437ToUtf8(imageName).c_str(), &info) != 0 && errno == ENOENT) return;
    showPage();
    moveCursor(1, statusRow);
    clearToEol();
    readNamedImage();
}

}  // namespace

int runEditor(std::string_view imageName) {
    startUp();
    if (!imageName.empty()) loadStartImage(imageName);
    pageLoop();
    farewell();
    return 0;
}

void startUp() {
    editorState.versionText = "ZEKRO 22.01.1993 ";
    sweep();
    normalColours();
    clearScreen();
    banner(std::string("VIKORAN-RUFZEICHNER f\x81r 2764 Eproms  ") + editorState.versionText);
    normalColours();
    for (std::uint8_t &byte : editorState.imageBuffer) byte = 0;
    editorState.fileName = "ZEKROxx.ROM";
    editorState.automat = false;
    editorState.quitFlag = false;
    editorState.insertMode = true;
    editorState.modified = false;
    editorState.saved = false;
    editorState.pageStart = 0;
    editorState.cursorY = topRow;
}

void showPage() {
    editorState.cursorX = leftColumn;
    drawPage();
}

void pageLoop() {
    do {
        showPage();
        if (!editorState.automat) editLoop();
        else previewStep();
        saveQuestion();
    } while (!editorState.quitFlag);
}

void drawPage() {
    if (editorState.automat) drawPreviewPage();
    else drawEditPage();
}

void drawColumn(int column, std::uint8_t drawnByte, std::uint8_t setChar, std::uint8_t clearChar) {
    for (int bit = 0; bit < pixelRows; ++bit) {
        moveCursor(column, topRow + bit);
        writeChar((drawnByte & pixelMask(bit)) != 0 ? setChar : clearChar);
    }
}

// Any edit, even one that leaves the bit as it was, counts as a change that
// was not editorState.saved, so that quitting asks whether to save.
void editBit(bool set) {
    editorState.modified = true;
    editorState.saved = false;
    std::uint16_t address = static_cast<std::uint16_t>((editorState.cursorX - leftColumn) / 2 + editorState.pageStart);
    std::uint8_t mask = pixelMask(editorState.cursorY - topRow);
    std::uint8_t value = editorState.imageBuffer[address];
    value = set ? static_cast<std::uint8_t>(value | mask) : static_cast<std::uint8_t>(value & ~mask);
    editorState.imageBuffer[address] = value;
    writeAt(editorState.cursorX, valueRow, hex2(value));
}

void clampCursor() {
    if (editorState.cursorY < topRow) editorState.cursorY = topRow;
    if (editorState.cursorY > bottomRow) editorState.cursorY = bottomRow;
    if (editorState.cursorX < leftColumn) editorState.cursorX = leftColumn;
    if (editorState.cursorX > rightColumn) editorState.cursorX = rightColumn;
}

void editLoop() {
    editorState.cursorX = leftColumn;
    editorState.cursorY = topRow;
    do {
        moveCursor(editorState.cursorX, editorState.cursorY);
        editorState.editKey = upperCase(readKey());
        handleKey();
    } while (!isExitKey(editorState.editKey) && !editorState.quitFlag);
}

void previewStep() {
    waitMs(1000);
    editorState.pageStart = static_cast<std::uint16_t>(editorState.pageStart + pageBytes);
    if (editorState.pageStart > editorState.previewEnd - (pageBytes - 1)) editorState.pageStart = 0;
    if (!keyWaiting()) return;
    editorState.editKey = readKey();
    if (editorState.editKey == blank) editorState.pageStart = 0;
    if (editorState.editKey == codeEscape) editorState.automat = false;
}

void saveQuestion() {
    if (!editorState.quitFlag || !editorState.modified || editorState.saved) return;
    warningBeep();
    moveCursor(leftColumn, saveRow);
    normalColours();
    writeText("Abspeichern (J/N) ? ");
    editorState.editKey = readKey();
    if (upperCase(editorState.editKey) == 'J') {
        saveImage();
        editorState.quitFlag = false;
    }
    moveCursor(leftColumn, saveRow);
    clearToEol();
}

void farewell() {
    for (int row : {legendRow, saveRow, farewellBlankRow, menuRow}) clearRow(row);
    sweep();
    writeText("  Tschuess ....");
    writeLineEnd();
    for (std::string_view line : creditLines) {
        writeText(line);
        writeLineEnd();
    }
    writeText("  Das war's, Freunde...");
    waitMs(500);
    writeLineEnd();
    writeLineEnd();
}
