// The editor's state and the page's geometry. The state exists once per run
// (editorState); every part of the editor works on it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/eprom.h"
#include "editor/history.h"

namespace vikoran::editor {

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

// What a Load got from its file: the first bytes, and where the file's end
// lies for the loop that moves them into the image.
struct LoadedFile {
    std::uint8_t bytes[imageSize] = {};
    std::size_t count = 0;         // bytes obtained from the start of the file
    std::size_t endsAt = 0;        // a read position here or beyond is the end of the file
    bool readFailed = false;
};

// Everything of the run. The values here are those before start-up has run;
// start-up sets what a new run starts with.
struct EditorState {
    EpromImage imageBuffer = {};
    std::uint16_t pageStart = 0;   // 0 to lastPageStart
    int cursorX = leftColumn;      // leftColumn, +2, ... rightColumn
    int cursorY = topRow;          // topRow to bottomRow
    std::uint8_t editKey = 0;
    bool automat = false;
    std::uint16_t previewEnd = 0;
    bool modified = false;
    bool saved = false;
    bool quitFlag = false;
    bool aborted = false;          // the field editor's abort was confirmed: the run ends at once
    bool loadAborted = false;      // set by checkAbort while an image is loaded
    std::string fileName;          // CP437, at most 30 characters
    std::string versionText;
    bool insertMode = true;
    std::uint8_t lastKey = 0;      // shared by the field editor and checkAbort
    std::uint16_t fillStart = 0;   // the last Fill's answers
    std::uint16_t fillEnd = 0;
    std::uint8_t fillByte = 0;
    LoadedFile loadedFile;         // the file of the last Load
    History history;               // undo and redo (history.h)
    bool stroke = false;           // a mouse button went down on a pixel and is held
    bool strokeSets = false;       // what the held button makes of the pixels it passes
};

extern EditorState editorState;

// The image address of the byte shown in a page column, and of the cursor's.
std::uint16_t columnAddress(int column);
std::uint16_t cursorAddress();

}  // namespace vikoran::editor
