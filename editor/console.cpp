#include "editor/console.h"

#include "editor/device.h"
#include "editor/keyCodes.h"

namespace vikoran::editor {

namespace {

constexpr std::uint8_t blankCode = 32;
constexpr std::uint8_t powerOnAttribute = 0x07;
constexpr std::size_t lineLimit = 126;

Screen powerOnScreen() {
    Screen fresh{};
    for (auto &row : fresh.cells)
        for (Cell &cell : row) cell = Cell{blankCode, powerOnAttribute};
    fresh.cursorColumn = 1;
    fresh.cursorRow = 1;
    fresh.attribute = powerOnAttribute;
    fresh.cursorFirst = 6;
    fresh.cursorLast = 7;
    fresh.version = 0;
    return fresh;
}

}  // namespace

// The program starts on the power-on consoleScreen, so every operation finds the
// cursor on the consoleScreen even before the first clear.
Screen consoleScreen = powerOnScreen();

namespace {

// Every visible change gets a new version; 0 stays reserved for "never
// written", so the device can tell an untouched consoleScreen from a changed one.
void touch() {
    ++consoleScreen.version;
    if (consoleScreen.version == 0) consoleScreen.version = 1;
}

void fillRow(int row, int fromColumn) {
    for (int column = fromColumn; column <= screenColumns; ++column)
        consoleScreen.cells[row - 1][column - 1] = Cell{blankCode, consoleScreen.attribute};
}

void scrollUp() {
    for (int row = 1; row < screenRows; ++row)
        for (int column = 0; column < screenColumns; ++column)
            consoleScreen.cells[row - 1][column] = consoleScreen.cells[row][column];
    fillRow(screenRows, 1);
}

void lineFeed() {
    if (consoleScreen.cursorRow < screenRows) ++consoleScreen.cursorRow;
    else scrollUp();
}

void putVisible(std::uint8_t code) {
    consoleScreen.cells[consoleScreen.cursorRow - 1][consoleScreen.cursorColumn - 1] = Cell{code, consoleScreen.attribute};
    if (consoleScreen.cursorColumn < screenColumns) {
        ++consoleScreen.cursorColumn;
    } else {
        consoleScreen.cursorColumn = 1;
        lineFeed();
    }
}

int clampTo(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// One cell back for the line input's Backspace, across a wrapped row too.
void stepBack() {
    if (consoleScreen.cursorColumn > 1) {
        --consoleScreen.cursorColumn;
    } else if (consoleScreen.cursorRow > 1) {
        consoleScreen.cursorColumn = screenColumns;
        --consoleScreen.cursorRow;
    }
}

void eraseLastEchoed() {
    stepBack();
    consoleScreen.cells[consoleScreen.cursorRow - 1][consoleScreen.cursorColumn - 1] = Cell{blankCode, consoleScreen.attribute};
    touch();
}

}  // namespace

void resetConsole() { consoleScreen = powerOnScreen(); }

void moveCursor(int column, int row) {
    consoleScreen.cursorColumn = clampTo(column, 1, screenColumns);
    consoleScreen.cursorRow = clampTo(row, 1, screenRows);
    touch();
}

int cursorColumn() { return consoleScreen.cursorColumn; }
int cursorRow() { return consoleScreen.cursorRow; }

void clearToEol() {
    fillRow(consoleScreen.cursorRow, consoleScreen.cursorColumn);
    touch();
}

void clearScreen() {
    for (int row = 1; row <= screenRows; ++row) fillRow(row, 1);
    consoleScreen.cursorColumn = 1;
    consoleScreen.cursorRow = 1;
    touch();
}

void setForeground(int colour) {
    consoleScreen.attribute = static_cast<std::uint8_t>((consoleScreen.attribute & 0x70) | (colour & 0x0F));
}

void setBackground(int colour) {
    consoleScreen.attribute = static_cast<std::uint8_t>((consoleScreen.attribute & 0x0F) | ((colour & 0x07) << 4));
}

void writeChar(std::uint8_t code) {
    switch (code) {
    case codeBell:
        deviceBell();
        return;
    case codeBackspace:
        if (consoleScreen.cursorColumn > 1) --consoleScreen.cursorColumn;
        break;
    case codeLineFeed:
        lineFeed();
        break;
    case codeEnter:
        consoleScreen.cursorColumn = 1;
        break;
    default:
        putVisible(code);
        break;
    }
    touch();
}

void writeText(std::string_view text) {
    for (char ch : text) writeChar(static_cast<std::uint8_t>(ch));
}

void writeLineEnd() {
    writeChar(codeEnter);
    writeChar(codeLineFeed);
}

void writeRight(std::string_view text, int width) {
    for (int pad = width - static_cast<int>(text.size()); pad > 0; --pad) writeChar(blankCode);
    writeText(text);
}

void writeRight(unsigned number, int width) { writeRight(std::to_string(number), width); }

// The user sees the screen as it is whenever the editor looks for a key or
// waits: the device is told to show it first, here and nowhere else.
bool keyWaiting() {
    deviceShow();
    return deviceKeyWaiting();
}

// A key is read only from a screen the user sees, even one never written.
std::uint8_t readKey() {
    if (consoleScreen.version == 0) touch();
    deviceShow();
    return deviceReadKey();
}

bool readKeyOrMouse(std::uint8_t &key, MouseEvent &mouse) {
    if (consoleScreen.version == 0) touch();
    deviceShow();
    return deviceReadInput(key, mouse);
}

// Line input as the DOS console does it: echo, Backspace, Enter. Other
// control codes and extended keys (0 and a scan code) are swallowed, so a
// stray cursor key never puts a byte into an answer.
std::string readLine() {
    std::string line;
    for (;;) {
        std::uint8_t code = readKey();
        if (code == codeEnter) break;
        if (code == codeExtended) {
            readKey();
        } else if (code == codeBackspace) {
            if (!line.empty()) {
                line.pop_back();
                eraseLastEchoed();
            }
        } else if (code >= blankCode && line.size() < lineLimit) {
            line += static_cast<char>(code);
            writeChar(code);
        }
    }
    writeLineEnd();
    return line;
}

void toneOn(unsigned hertz) { deviceToneOn(hertz); }
void toneOff() { deviceToneOff(); }
void waitMs(unsigned milliseconds) {
    deviceShow();
    deviceWaitMs(milliseconds);
}

void waitMicroseconds(unsigned microseconds) {
    deviceShow();
    deviceWaitMicroseconds(microseconds);
}
int videoMode() { return deviceVideoMode(); }

bool screenInView() { return deviceScreenInView(); }

void setCursorShape(int first, int last) {
    consoleScreen.cursorFirst = first;
    consoleScreen.cursorLast = last;
    touch();
}

}  // namespace vikoran::editor
