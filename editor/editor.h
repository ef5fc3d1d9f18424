// The editor's main loop: start-up, page loop, key dispatch, farewell.
// They work on editorState (editorState.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace vikoran::editor {

// The whole run: start-up, the image named here (CP437, at most 12
// characters, none when empty) loaded, page loop, farewell. Returns the exit
// status: 0, or 1 after the field editor's confirmed abort (no farewell).
int runEditor(std::string_view imageName = {});

void startUp();
void pageLoop();
// Page loop steps 1 and 2: the page drawn from its first column.
void showPage();
void drawPage();
// Draws drawnByte as eight cells in `column`, rows topRow to bottomRow:
// setChar for a 1 bit, clearChar for a 0 bit.
void drawColumn(int column, std::uint8_t drawnByte, std::uint8_t setChar, std::uint8_t clearChar);
void editBit(bool set);
void clampCursor();
void editLoop();
void previewStep();
void saveQuestion();
void farewell();

}  // namespace vikoran::editor
