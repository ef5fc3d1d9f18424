/*
 * Turns DOS attribute bytes and cursor scan lines into styles and looks by calculation alone,
 * keeping no state and drawing nothing.
 */
#include "editor/displayStyle.h"

namespace vikoran::editor {

int ansiColour(int dosColour) {
    // Bit 0 of a DOS colour is blue and bit 2 red; ANSI has them swapped.
    int low = dosColour & 7;
    // Bits 0 and 2 change places and bit 1 stays: DOS 3 becomes 6, DOS 4 becomes 1.
    int ansi = ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
    return ansi | (dosColour & 8);
}

CellStyle colourStyle(std::uint8_t attribute, int colours) {
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;  // the blink bit is never shown
    CellStyle style{ansiColour(foreground), ansiColour(background), false, false, false, false};
    // ansiColour keeps bit 3, so taking 8 away cannot go negative: attribute 0x0C gives 9, shown
    // as bold 1.
    if (colours < 16 && foreground >= 8) {
        style.foreground -= 8;
        style.bold = true;
    }
    return style;
}

CellStyle monoStyle(std::uint8_t attribute) {
    int foreground = attribute & 0x07;
    int background = (attribute >> 4) & 0x07;
    bool bright = (attribute & 0x08) != 0;
    CellStyle style{-1, -1, bright, false, false, false};
    if (background == 7 && foreground == 0) {
        style.reverse = true;
    } else if (background == 0 && foreground == 0) {
        style.hidden = true;
        // Attribute 0x08 has the bright bit too, but is hidden all the same.
        style.bold = false;
    } else if (foreground == 1 && background == 0) {
        style.underline = true;
    }
    return style;
}

CursorLook cursorLook(int first, int last) {
    if ((first & 0x20) != 0 || first > last) return CursorLook::hidden;
    int cellHeight = last > 7 ? 14 : 8;
    int height = last - first + 1;
    return 2 * height < cellHeight ? CursorLook::underline : CursorLook::block;
}

}  // namespace vikoran::editor
