#include "console.h"

#include "device.h"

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

// The program starts on the power-on screen, so every operation finds the
// cursor on the screen even before the first clear.
Screen screen = powerOnScreen();

namespace {

// Every visible change gets a new version; 0 stays reserved for "never
// written", so the device can tell an untouched screen from a changed one.
void touch() {
    ++screen.version;
    if (screen.version == 0) screen.version = 1;
}

void fillRow(int row, int fromColumn) {
    for (int column = fromColumn; column <= screenColumns; ++column)
        screen.cells[row - 1][column - 1] = Cell{blankCode, screen.attribute};
}

void scrollUp() {
    for (int row = 1; row < screenRows; ++row)
        for (int column = 0; column < screenColumns; ++column)
            screen.cells[row - 1][column] = screen.cells[row][column];
    fillRow(screenRows, 1);
}

void lineFeed() {
    if (screen.cursorRow < screenRows) ++screen.cursorRow;
    else scrollUp();
}

void putVisible(std::uint8_t code) {
    screen.cells[screen.cursorRow - 1][screen.cursorColumn - 1] = Cell{code, screen.attribute};
    if (screen.cursorColumn < screenColumns) {
        ++screen.cursorColumn;
    } else {
        screen.cursorColumn = 1;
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
    if (screen.cursorColumn > 1) {
        --screen.cursorColumn;
    } else if (screen.cursorRow > 1) {
        screen.cursorColumn = screenColumns;
        --screen.cursorRow;
    }
}

void eraseLastEchoed() {
    stepBack();
    screen.cells[screen.cursorRow - 1][screen.cursorColumn - 1] = Cell{blankCode, screen.attribute};
    touch();
}

}  // namespace

void resetConsole() { screen = powerOnScreen(); }

void moveCursor(int column, int row) {
    screen.cursorColumn = clampTo(column, 1, screenColumns);
    screen.cursorRow = clampTo(row, 1, screenRows);
    touch();
}

int cursorColumn() { return screen.cursorColumn; }
int cursorRow() { return screen.cursorRow; }

void clearToEol() {
    fillRow(screen.cursorRow, screen.cursorColumn);
    touch();
}

void clearScreen() {
    for (int row = 1; row <= screenRows; ++row) fillRow(row, 1);
    screen.cursorColumn = 1;
    screen.cursorRow = 1;
    touch();
}

void setForeground(int colour) {
    screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0x70) | (colour & 0x0F));
}

void setBackground(int colour) {
    screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0x0F) | ((colour & 0x07) << 4));
}

void writeChar(std::uint8_t code) {
    switch (code) {
    case 7:
        deviceBell();
        return;
    case 8:
        if (screen.cursorColumn > 1) --screen.cursorColumn;
        break;
    case 10:
        lineFeed();
        break;
    case 13:
        screen.cursorColumn = 1;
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
    writeChar(13);
    writeChar(10);
}

void writeRight(std::string_view text, int width) {
    for (int pad = width - static_cast<int>(text.size()); pad > 0; --pad) writeChar(blankCode);
    writeText(text);
}

void writeRight(unsigned number, int width) { writeRight(std::to_string(number), width); }

bool keyWaiting() { return deviceKeyWaiting(); }

std::uint8_t readKey() { return deviceReadKey(); }

// Line input as the DOS console does it: echo, Backspace, Enter. Other
// control codes and extended keys (0 and a scan code) are swallowed, so a
// stray cursor key never puts a byte into an answer.
std::string readLine() {
    std::string line;
    for (;;) {
        std::uint8_t code = readKey();
        if (code == 13) break;
        if (code == 0) {
            readKey();
        } else if (code == 8) {
            if (!line.empty()) {
                line.pop_back();
                eraseLastEchoed();
            }
        } else if (code >= 32 && line.size() < lineLimit) {
            line += static_cast<char>(code);
            writeChar(code);
        }
    }
    writeLineEnd();
    return line;
}

void toneOn(unsigned hertz) { deviceToneOn(hertz); }
void toneOff() { deviceToneOff(); }
void waitMs(unsigned milliseconds) { deviceWaitMs(milliseconds); }
void waitMicroseconds(unsigned microseconds) { deviceWaitMicroseconds(microseconds); }
int videoMode() { return deviceVideoMode(); }

void setCursorShape(int first, int last) {
    screen.cursorFirst = first;
    screen.cursorLast = last;
    touch();
}
