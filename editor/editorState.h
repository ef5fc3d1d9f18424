// The editor's state and the page's geometry. The state exists once per run
// (editorState); every part of the editor works on it directly.
#pragma once

#include <cstdint>
#include <string>

#include "eprom.h"
#include "history.h"

// ---- the page on the 80x25 screen ----
constexpr std::uint16_t pageBytes = 32;                          // bytes shown on one page
constexpr std::uint16_t lastPageStart = imageSize - pageBytes;   // 1fe0: the page still fits
constexpr int leftColumn = 8;      // screen column of page byte 0; prompts start here too
constexpr int topRow = 10;         // screen row of pixel bit 0
constexpr int rightColumn = leftColumn + 2 * (pageBytes - 1);    // 70: pixel column of the last byte
constexpr int bottomRow = topRow + pixelRows - 1;                // 17: row of pixel bit 7
constexpr int statusRow = 5;       // prompts, questions and file messages
constexpr int valueRow = 9;
constexpr int highRow = 18;
constexpr int lowRow = 19;
constexpr int menuRow = 21;
constexpr int legendRow = 22;
constexpr int saveRow = 23;

struct EditorState {
    EpromImage imageBuffer;
    std::uint16_t pageStart;       // 0 to lastPageStart
    int cursorX;                   // leftColumn, +2, ... rightColumn
    int cursorY;                   // topRow to bottomRow
    std::uint8_t editKey;
    bool automat;
    std::uint16_t previewEnd;
    bool modified;
    bool saved;
    bool quitFlag;
    bool loadAborted;              // set by checkAbort while an image is loaded
    std::string fileName;          // CP437, at most 30 characters
    std::string versionText;
    bool insertMode;
    std::uint8_t lastKey;          // shared by the field editor and checkAbort
    History history;               // undo and redo (history.h)
    bool stroke;                   // a mouse button went down on a pixel and is held
    bool strokeSets;               // what the held button makes of the pixels it passes
};

extern EditorState editorState;
