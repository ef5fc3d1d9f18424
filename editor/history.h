// Undo and redo of the changes of the image: pixel edits, strokes of the
// mouse, Fills and Loads. A change is kept as the difference it made, so
// that one step serves both ways; the steps live as long as the run, the
// oldest dropped once they hold more than historyLimit bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vikoran::editor {

constexpr std::size_t historyLimit = std::size_t{4} << 20;

enum class ChangeKind : std::uint8_t { pixel, fill, load };

// One step of the history, in a singly linked list, newest first. The
// difference is the XOR of the image before and after, stored as spans:
// a literal span (offset, length, bytes) or a repeated one (offset,
// length | repeatFlag, one byte).
struct Change {
    Change *next;
    ChangeKind kind;
    std::uint16_t address;       // the first changed byte, shown after undo and redo
    int row;                     // a pixel edit's cursor row, 0 for the others
    std::uint8_t *spans;
    std::size_t spanBytes;
    std::string nameBefore;      // a Load's file name and state before and after
    std::string nameAfter;
    bool modifiedBefore, savedBefore, modifiedAfter, savedAfter;
};

struct History {
    Change *undoSteps = nullptr;   // newest first
    Change *redoSteps = nullptr;   // the last one undone first
    std::size_t bytes = 0;         // held by both lists
    bool strokeOpen = false;       // the changes join the newest step (one mouse stroke)
    bool strokeHasStep = false;    // the open stroke has made its step
};

// Drops every step: the start of a run.
void clearHistory();
// Before a change: the image, the file name and its state are noted.
void changeBegins();
// After it: the difference from what changeBegins noted becomes a step, or
// joins the open stroke's. A pixel edit or a stroke names its cursor row.
// A Load is a step even when the image stays the same; the others only
// when a byte changed. A new step drops what could be redone.
void changeEnds(ChangeKind kind, int row);
// The pixel changes of a mouse stroke, from the press to the release or
// the next key, make one step.
void strokeBegins();
void strokeEnds();
// A save wrote the image into a file: a Load's state noted before it no
// longer tells whether its image is what a file holds, so each counts as
// not saved from now on (at worst one question too many on the way out).
void imageSaved();
// Undoes the newest step or redoes the last undone one; false when there
// is none. The image, and for a Load the file name and its state, are as
// before or after the step; the step's address is in `address`.
bool undoChange(std::uint16_t &address, int &row);
bool redoChange(std::uint16_t &address, int &row);

}  // namespace vikoran::editor
