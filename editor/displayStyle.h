// How a device shows the DOS text screen: attribute bytes as colours or as
// the monochrome looks, and the cursor's scan lines as a cursor look. The
// mappings are the same for every device; only the drawing differs.
#pragma once

#include <cstdint>

namespace vikoran::editor {

// How one DOS attribute byte is shown. Colours are terminal (ANSI) numbers.
struct CellStyle {
    int foreground;   // 0 to 15, or -1 for the device's own colour
    int background;   // 0 to 7, or -1 for the device's own colour
    bool bold;
    bool reverse;
    bool underline;
    bool hidden;      // drawn as a blank
};

// DOS numbers its colours blue-green-red, terminals red-green-blue.
int ansiColour(int dosColour);

// A colour display with `colours` colours (8 or more): bright foregrounds
// become colours 8 to 15 where the display has them, else bold.
CellStyle colourStyle(std::uint8_t attribute, int colours);

// The monochrome text mode: no colour, only normal, bright, underline,
// reverse and invisible, as a monochrome adapter shows the attributes.
CellStyle monoStyle(std::uint8_t attribute);

enum class CursorLook { hidden, underline, block };

// The cursor's look from its scan lines (first, last) in a cell of 8 lines
// (colour modes) or 14 lines (monochrome, recognised by last above 7).
CursorLook cursorLook(int first, int last);

}  // namespace vikoran::editor
