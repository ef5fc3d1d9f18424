// The editor's global state and its main loop. The state exists once per
// run; every part of the editor works on it directly.
#pragma once

#include <cstdint>
#include <string>

#include "eprom.h"

extern EpromImage imageBuffer;
extern std::uint16_t pageStart;      // 0 to 8160
constexpr int leftColumn = 8;        // screen column of page byte 0
constexpr int topRow = 10;           // screen row of pixel bit 0
extern int cursorX;                  // 8, 10, ... 70
extern int cursorY;                  // 10 to 17
extern std::uint16_t drawnByte;
extern std::uint8_t setChar;
extern std::uint8_t clearChar;
extern std::uint8_t editKey;
extern bool automat;
extern std::uint16_t previewEnd;
extern bool modified;
extern bool saved;
extern bool quitFlag;
extern std::string fileName;         // CP437, at most 30 characters
extern std::string versionText;
extern bool insertMode;
extern std::uint8_t lastKey;         // shared by the field editor and checkAbort

// The whole run: start-up, page loop, farewell. Returns the exit status 0;
// the field editor's confirmed abort leaves through deviceExit(1).
int runEditor();

void startUp();
void pageLoop();
void drawPage();
void drawColumn();
void editBit(bool set);
void clampCursor();
void editLoop();
void previewStep();
void saveQuestion();
void farewell();
