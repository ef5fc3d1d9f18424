// The PC keyboard's codes as the editor reads them: an ordinary key is its
// character code; an extended key is 0 followed by its scan code. The
// terminal device produces these, the editor and the field editor consume
// them.
#pragma once

#include <cstdint>

namespace vikoran::editor {

constexpr std::uint8_t codeBell = 7;
constexpr std::uint8_t codeCtrlC = 3;
constexpr std::uint8_t codeBackspace = 8;
constexpr std::uint8_t codeLineFeed = 10;   // written to the console: one row down
constexpr std::uint8_t codeEnter = 13;
constexpr std::uint8_t codeEscape = 27;
constexpr std::uint8_t codeExtended = 0;  // the next code is a scan code

constexpr std::uint8_t scanShiftTab = 15;
constexpr std::uint8_t scanF1 = 59;  // F2 to F10 follow: 60 to 68
constexpr std::uint8_t scanHome = 71;
constexpr std::uint8_t scanUp = 72;
constexpr std::uint8_t scanPgUp = 73;
constexpr std::uint8_t scanLeft = 75;
constexpr std::uint8_t scanCentre = 76;  // keypad 5
constexpr std::uint8_t scanRight = 77;
constexpr std::uint8_t scanEnd = 79;
constexpr std::uint8_t scanDown = 80;
constexpr std::uint8_t scanPgDn = 81;
constexpr std::uint8_t scanInsert = 82;
constexpr std::uint8_t scanDelete = 83;
constexpr std::uint8_t scanShiftF1 = 84;  // Shift-F2 to Shift-F10 follow
constexpr std::uint8_t scanCtrlF1 = 94;   // Ctrl-F2 to Ctrl-F10 follow
constexpr std::uint8_t scanF11 = 133;
constexpr std::uint8_t scanF12 = 134;

// Letters of the answers and commands, upper case.
constexpr std::uint8_t codeJ = 'J';

// Key letters are compared upper-cased: only a to z change.
constexpr std::uint8_t upperCase(std::uint8_t code) {
    return code >= 'a' && code <= 'z' ? static_cast<std::uint8_t>(code - 32) : code;
}

}  // namespace vikoran::editor
