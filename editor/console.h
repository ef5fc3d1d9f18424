// The editor's 80x25 text console: a screen of CP437 cells with attributes,
// the cursor and the current colours, keys, the speaker and timed waits.
// The screen here is the single truth of what the user sees; the device
// below (device.h) only shows it and supplies keys, sound and time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vikoran::editor {

constexpr int screenColumns = 80;
constexpr int screenRows = 25;

struct Cell {
    std::uint8_t code;       // CP437 character
    std::uint8_t attribute;  // background * 16 + foreground
};

struct Screen {
    Cell cells[screenRows][screenColumns];  // [row - 1][column - 1]
    int cursorColumn;                       // 1 to 80
    int cursorRow;                          // 1 to 25
    std::uint8_t attribute;                 // colours of what is written next
    int cursorFirst, cursorLast;            // cursor shape in scan lines
    std::uint32_t version;                  // bumped on every change of cells, cursor or shape
};

extern Screen consoleScreen;

// Resets the screen to its power-on state: blank cells in light grey on
// black, the cursor at (1, 1), shape lines 6 to 7, version 0.
void resetConsole();

void moveCursor(int column, int row);
int cursorColumn();
int cursorRow();
void clearToEol();
void clearScreen();
void setForeground(int colour);  // 0 to 15
void setBackground(int colour);  // 0 to 7
void writeChar(std::uint8_t code);
void writeText(std::string_view text);
void writeLineEnd();             // 13 then 10
void writeRight(std::string_view text, int width);
void writeRight(unsigned number, int width);

bool keyWaiting();
std::uint8_t readKey();
// A key, or a mouse event (true) where the page takes the mouse (device.h).
struct MouseEvent;
bool readKeyOrMouse(std::uint8_t &key, MouseEvent &mouse);
std::string readLine();          // at most 126 characters, echoed

void toneOn(unsigned hertz);
void toneOff();
void waitMs(unsigned milliseconds);
void waitMicroseconds(unsigned microseconds);  // the sweep's step pause
// The video modes the editor tells apart; every other mode looks monochrome.
constexpr int colourTextMode = 3;      // 80x25 colour text
constexpr int monochromeTextMode = 7;  // monochrome text
int videoMode();
// The user sees the whole screen (the terminal's window is large enough).
bool screenInView();
void setCursorShape(int first, int last);

}  // namespace vikoran::editor
