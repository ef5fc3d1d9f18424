#include "editor/editor.h"
#include "editor/editorState.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/cp437.h"
#include "editor/console.h"
#include "editor/device.h"
#include "editor/fillGoto.h"
#include "editor/history.h"
#include "editor/imageFile.h"
#include "editor/keyCodes.h"
#include "editor/screenKit.h"

namespace vikoran::editor {

EditorState editorState;

namespace {

constexpr std::uint16_t previewLast = 1023;
constexpr int abortStatus = 1;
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
    EditorState &s = editorState;
    s.pageStart = s.pageStart + pageBytes > lastPageStart ? lastPageStart : s.pageStart + pageBytes;
}

void pageDown() { editorState.pageStart = editorState.pageStart < pageBytes ? 0 : editorState.pageStart - pageBytes; }

void handleExtendedKey() {
    EditorState &s = editorState;
    s.editKey = readKey();
    if (s.editKey == scanUp) --s.cursorY;
    if (s.editKey == scanDown) ++s.cursorY;
    if (s.editKey == scanRight) s.cursorX += 2;
    if (s.editKey == scanLeft) s.cursorX -= 2;
    clampCursor();
    if (s.editKey == scanPgUp) pageUp();
    if (s.editKey == scanPgDn) pageDown();
    if (s.editKey == scanHome) s.pageStart = 0;
    if (s.editKey == scanEnd) s.pageStart = lastPageStart;
}

void drawPixelUnderCursor() { drawEditColumn(editorState.cursorX, editorState.imageBuffer[cursorAddress()]); }

// "+" and "-", and the mouse's pixel edits: one step of the history each,
// or a part of the mouse stroke's step.
void editPixel(bool set) {
    changeBegins();
    editBit(set);
    changeEnds(ChangeKind::pixel, editorState.cursorY);
    drawPixelUnderCursor();
    clampCursor();
}

// After an undo or redo the page holds the changed address, the cursor
// stands on its byte (a pixel edit's on its pixel) and row 9 shows it.
void showChange(std::uint16_t address, int row) {
    EditorState &s = editorState;
    if (address < s.pageStart || address >= s.pageStart + pageBytes)
        s.pageStart = static_cast<std::uint16_t>(address - address % pageBytes);
    showPage();
    s.cursorX = leftColumn + 2 * (address - s.pageStart);
    if (row != 0) s.cursorY = row;
}

void undoKey(bool undo) {
    std::uint16_t address = 0;
    int row = 0;
    if (undo ? undoChange(address, row) : redoChange(address, row)) showChange(address, row);
}

void fillKey() {
    changeBegins();
    fillCommand();
    changeEnds(ChangeKind::fill, 0);
}

void loadKey() {
    changeBegins();
    if (loadImage()) changeEnds(ChangeKind::load, 0);
}

// The rows are tried in turn against the same key, as the key table reads.
void handleKey() {
    EditorState &s = editorState;
    // With the page out of view (a window too small), Ctrl-C leaves as Q does.
    if (s.editKey == codeCtrlC && !screenInView()) s.editKey = 'Q';
    if (s.editKey == '+') editPixel(true);
    if (s.editKey == '-') editPixel(false);
    if (s.editKey == 'A') startAutomat();
    if (s.editKey == 'F') fillKey();
    if (s.editKey == 'L') loadKey();
    if (s.editKey == 'S') saveImage();
    if (s.editKey == 'G') gotoCommand();
    if (s.editKey == 'U') undoKey(true);
    if (s.editKey == 'W') undoKey(false);
    s.quitFlag = false;
    if (s.editKey == 'Q' && confirm("PROGRAMM BEENDEN ?? ")) s.quitFlag = true;
    if (s.editKey == codeExtended) handleExtendedKey();
}

bool onPixelCell(const MouseEvent &mouse) {
    return mouse.row >= topRow && mouse.row <= bottomRow && mouse.column >= leftColumn &&
           mouse.column <= rightColumn && (mouse.column - leftColumn) % 2 == 0;
}

bool pixelSetAt(int column, int row) {
    return (editorState.imageBuffer[columnAddress(column)] & pixelMask(row - topRow)) != 0;
}

// A press on a pixel starts a stroke: the left button toggles the pixel
// and gives the value that the stroke's pixels take, the right one clears.
void startStroke(const MouseEvent &mouse, bool left) {
    EditorState &s = editorState;
    s.stroke = false;
    strokeEnds();
    if (!onPixelCell(mouse)) return;
    s.stroke = true;
    s.strokeSets = left && !pixelSetAt(mouse.column, mouse.row);
    strokeBegins();
    s.cursorX = mouse.column;
    s.cursorY = mouse.row;
    editPixel(s.strokeSets);
}

void continueStroke(const MouseEvent &mouse) {
    EditorState &s = editorState;
    if (!s.stroke || !onPixelCell(mouse)) return;
    s.cursorX = mouse.column;
    s.cursorY = mouse.row;
    if (pixelSetAt(mouse.column, mouse.row) != s.strokeSets) editPixel(s.strokeSets);
}

void endStroke() {
    editorState.stroke = false;
    strokeEnds();
}

// The wheel pages as PgUp and PgDn do, and so ends the key loop as they do.
void handleMouse(const MouseEvent &mouse) {
    EditorState &s = editorState;
    s.editKey = 0;  // no key: the loop goes on, unless the wheel turned a page
    switch (mouse.action) {
    case MouseAction::leftPress: startStroke(mouse, true); break;
    case MouseAction::rightPress: startStroke(mouse, false); break;
    case MouseAction::leftDrag:
    case MouseAction::rightDrag: continueStroke(mouse); break;
    case MouseAction::leftRelease: endStroke(); break;
    case MouseAction::wheelDown:
        endStroke();
        pageUp();
        s.editKey = scanPgUp;
        break;
    case MouseAction::wheelUp:
        endStroke();
        pageDown();
        s.editKey = scanPgDn;
        break;
    }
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

std::uint16_t columnAddress(int column) {
    return static_cast<std::uint16_t>((column - leftColumn) / 2 + editorState.pageStart);
}

std::uint16_t cursorAddress() { return columnAddress(editorState.cursorX); }

// A confirmed abort in the field editor ends the run where it stands:
// nothing more is drawn, and no farewell.
int runEditor(std::string_view imageName) {
    startUp();
    if (!imageName.empty()) loadStartImage(imageName);
    pageLoop();
    if (editorState.aborted) return abortStatus;
    farewell();
    return 0;
}

void startUp() {
    EditorState &s = editorState;
    s.versionText = "ZEKRO 22.01.1993 ";
    sweep();
    normalColours();
    clearScreen();
    banner(std::string("VIKORAN-RUFZEICHNER f\x81r 2764 Eproms  ") + s.versionText);
    normalColours();
    for (std::uint8_t &byte : s.imageBuffer) byte = 0;
    s.fileName = "ZEKROxx.ROM";
    s.automat = false;
    s.quitFlag = false;
    s.aborted = false;
    s.insertMode = true;
    s.modified = false;
    s.saved = false;
    s.pageStart = 0;
    s.cursorY = topRow;
    s.stroke = false;
    clearHistory();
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
        if (editorState.aborted) return;
        saveQuestion();
    } while (!editorState.quitFlag && !editorState.aborted);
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
// was not saved, so that quitting asks whether to save.
void editBit(bool set) {
    EditorState &s = editorState;
    s.modified = true;
    s.saved = false;
    const std::uint16_t address = cursorAddress();
    std::uint8_t mask = pixelMask(s.cursorY - topRow);
    std::uint8_t value = s.imageBuffer[address];
    value = set ? static_cast<std::uint8_t>(value | mask) : static_cast<std::uint8_t>(value & ~mask);
    s.imageBuffer[address] = value;
    writeAt(s.cursorX, valueRow, hex2(value));
}

void clampCursor() {
    EditorState &s = editorState;
    if (s.cursorY < topRow) s.cursorY = topRow;
    if (s.cursorY > bottomRow) s.cursorY = bottomRow;
    if (s.cursorX < leftColumn) s.cursorX = leftColumn;
    if (s.cursorX > rightColumn) s.cursorX = rightColumn;
}

void editLoop() {
    EditorState &s = editorState;
    s.cursorX = leftColumn;
    s.cursorY = topRow;
    do {
        moveCursor(s.cursorX, s.cursorY);
        std::uint8_t key = 0;
        MouseEvent mouse{};
        if (readKeyOrMouse(key, mouse)) {
            handleMouse(mouse);
            continue;
        }
        endStroke();  // a key ends a stroke whose release never came
        s.editKey = upperCase(key);
        handleKey();
    } while (!isExitKey(s.editKey) && !s.quitFlag && !s.aborted);
}

void previewStep() {
    EditorState &s = editorState;
    waitMs(1000);
    s.pageStart = static_cast<std::uint16_t>(s.pageStart + pageBytes);
    if (s.pageStart > s.previewEnd - (pageBytes - 1)) s.pageStart = 0;
    if (!keyWaiting()) return;
    s.editKey = readKey();
    if (s.editKey == blank) s.pageStart = 0;
    if (s.editKey == codeEscape) s.automat = false;
}

void saveQuestion() {
    EditorState &s = editorState;
    if (!s.quitFlag || !s.modified || s.saved) return;
    warningBeep();
    moveCursor(leftColumn, saveRow);
    normalColours();
    writeText("Abspeichern (J/N) ? ");
    s.editKey = readKey();
    if (upperCase(s.editKey) == 'J') {
        saveImage();
        if (s.aborted) return;
        s.quitFlag = false;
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

}  // namespace vikoran::editor
