// The show command: the image in the terminal, as the display shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vikoran::bild {

struct ShowStyle {
    int width = 80;      // terminal columns
    bool ascii = false;  // "#" and "." in place of half blocks, one row per pixel row
    bool colour = false; // lit LEDs red on a dark background
};

// The text to print for the given sections, in that order.
std::string showSections(const std::uint8_t *image, const std::vector<int> &sections, const ShowStyle &style);

}  // namespace vikoran::bild
