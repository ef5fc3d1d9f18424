#include "editor.h"

#include "console.h"
#include "fillGoto.h"
#include "imageFile.h"
#include "keyCodes.h"
#include "screenKit.h"

EpromImage imageBuffer;
std::uint16_t pageStart;
int cursorX = leftColumn;
int cursorY = topRow;
std::uint16_t drawnByte;
std::uint8_t setChar;
std::uint8_t clearChar;
std::uint8_t editKey;
bool automat;
std::uint16_t previewEnd;
bool modified;
bool saved;
bool quitFlag;
std::string fileName;
std::string versionText;
bool insertMode = true;
std::uint8_t lastKey;

namespace {

constexpr std::uint16_t lastPageStart = imageSize - 32;
constexpr std::uint16_t pageBytes = 32;
constexpr std::uint16_t previewLast = 1023;
constexpr int valueRow = 9;
constexpr int highRow = 18;
constexpr int lowRow = 19;
constexpr int menuRow = 21;
constexpr int legendRow = 22;
constexpr int saveRow = 23;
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

void drawEditByte(std::uint16_t address) {
    int x = cursorX;
    drawnByte = imageBuffer[address];
    writeAt(x, valueRow, hex2(drawnByte));
    writeAt(x, highRow, hex2(address >> 8));
    writeAt(x, lowRow, hex2(address));
    drawColumn();
    cursorX = x + 1;
    drawnByte = 0;
    clearChar = blank;
    drawColumn();
    cursorX = x + 2;
    clearChar = dot;
}

void drawEditPage() {
    drawLabelsAndMenu();
    setChar = upperHalfBlock;
    clearChar = dot;
    for (std::uint16_t k = 0; k < pageBytes; ++k) drawEditByte(pageStart + k);
}

void drawPreviewPage() {
    setChar = fullBlock;
    clearChar = blank;
    for (std::uint16_t k = 0; k < pageBytes; ++k) {
        drawnByte = imageBuffer[pageStart + k];
        drawColumn();
        ++cursorX;
        drawColumn();
        ++cursorX;
    }
}

void startAutomat() {
    automat = true;
    previewEnd = previewLast;
    pageStart = 0;
    for (int row : {5, valueRow, highRow, lowRow, menuRow, legendRow}) clearRow(row);
}

void pageUp() {
    pageStart = pageStart + pageBytes > lastPageStart ? lastPageStart : pageStart + pageBytes;
}

void pageDown() { pageStart = pageStart < pageBytes ? 0 : pageStart - pageBytes; }

void handleExtendedKey() {
    editKey = readKey();
    if (editKey == scanUp) --cursorY;
    if (editKey == scanDown) ++cursorY;
    if (editKey == scanRight) cursorX += 2;
    if (editKey == scanLeft) cursorX -= 2;
    clampCursor();
    if (editKey == scanPgUp) pageUp();
    if (editKey == scanPgDn) pageDown();
    if (editKey == scanHome) pageStart = 0;
    if (editKey == scanEnd) pageStart = lastPageStart;
}

// The rows are tried in turn against the same key, as the key table reads.
void handleKey() {
    if (editKey == '+') {
        editBit(true);
        drawColumn();
        clampCursor();
    }
    if (editKey == '-') {
        editBit(false);
        drawColumn();
        clampCursor();
    }
    if (editKey == 'A') startAutomat();
    if (editKey == 'F') fillCommand();
    if (editKey == 'L') loadImage();
    if (editKey == 'S') saveImage();
    if (editKey == 'G') gotoCommand();
    quitFlag = false;
    if (editKey == 'Q' && confirm("PROGRAMM BEENDEN ?? ")) quitFlag = true;
    if (editKey == codeExtended) handleExtendedKey();
}

}  // namespace

int runEditor() {
    startUp();
    pageLoop();
    farewell();
    return 0;
}

void startUp() {
    versionText = "ZEKRO 22.01.1993 ";
    sweep();
    normalColours();
    clearScreen();
    banner(std::string("VIKORAN-RUFZEICHNER f\x81r 2764 Eproms  ") + versionText);
    normalColours();
    for (std::uint8_t &byte : imageBuffer) byte = 0;
    fileName = "ZEKROxx.ROM";
    automat = false;
    quitFlag = false;
    insertMode = true;
    modified = false;
    saved = false;
    pageStart = 0;
    cursorY = topRow;
}

void pageLoop() {
    do {
        cursorX = leftColumn;
        drawPage();
        if (!automat) editLoop();
        else previewStep();
        saveQuestion();
    } while (!quitFlag);
}

void drawPage() {
    if (automat) drawPreviewPage();
    else drawEditPage();
}

void drawColumn() {
    for (int bit = 0; bit < pixelRows; ++bit) {
        moveCursor(cursorX, topRow + bit);
        writeChar((drawnByte & pixelMask(bit)) != 0 ? setChar : clearChar);
    }
}

// Any edit, even one that leaves the bit as it was, counts as a change that
// was not saved, so that quitting asks whether to save.
void editBit(bool set) {
    modified = true;
    saved = false;
    std::uint16_t address = static_cast<std::uint16_t>((cursorX - leftColumn) / 2 + pageStart);
    std::uint8_t mask = pixelMask(cursorY - topRow);
    std::uint8_t value = imageBuffer[address];
    value = set ? static_cast<std::uint8_t>(value | mask) : static_cast<std::uint8_t>(value & ~mask);
    imageBuffer[address] = value;
    drawnByte = value;
    writeAt(cursorX, valueRow, hex2(value));
}

void clampCursor() {
    if (cursorY < topRow) cursorY = topRow;
    if (cursorY > topRow + 7) cursorY = topRow + 7;
    if (cursorX < leftColumn) cursorX = leftColumn;
    if (cursorX > leftColumn + 62) cursorX = leftColumn + 62;
}

void editLoop() {
    cursorX = leftColumn;
    cursorY = topRow;
    do {
        moveCursor(cursorX, cursorY);
        editKey = upperCase(readKey());
        handleKey();
    } while (!isExitKey(editKey) && !quitFlag);
}

void previewStep() {
    waitMs(1000);
    pageStart = static_cast<std::uint16_t>(pageStart + pageBytes);
    if (pageStart > previewEnd - 31) pageStart = 0;
    if (!keyWaiting()) return;
    editKey = readKey();
    if (editKey == blank) pageStart = 0;
    if (editKey == codeEscape) automat = false;
}

void saveQuestion() {
    if (!quitFlag || !modified || saved) return;
    beep();
    moveCursor(leftColumn, saveRow);
    normalColours();
    writeText("Abspeichern (J/N) ? ");
    editKey = readKey();
    if (upperCase(editKey) == 'J') {
        saveImage();
        quitFlag = false;
    }
    moveCursor(leftColumn, saveRow);
    clearToEol();
}

void farewell() {
    for (int row : {legendRow, saveRow, 24, menuRow}) clearRow(row);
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
