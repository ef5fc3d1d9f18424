// The gif command: a section running through a window of the sign's LEDs,
// from the dark window until its last lit column has left it, as an
// animated GIF that repeats for ever. The LEDs look as in the png picture.
#pragma once

#include <cstdint>
#include <vector>

#include "bild/play.h"

namespace vikoran::bild {

constexpr int gifWindowLimit = 1024;  // columns: a frame stays a picture a browser shows
constexpr int shortestFrameTime = 2;  // hundredths of a second: browsers slow down shorter ones

struct GifOptions {
    int window = defaultWindow;
    int speed = defaultSpeed;  // columns per second, one column a frame
};

// Hundredths of a second a frame stands, rounded to the nearest.
int gifFrameTime(int speed);

// One frame a column: the dark window, the lit part coming in at the right
// and going out at the left, and the dark window again. A section without
// light is one dark frame.
int gifFrameCount(const std::uint8_t *image, int section, int window);

// The animation as GIF bytes; false when the library fails.
bool encodeGif(const std::uint8_t *image, int section, const GifOptions &options, std::vector<std::uint8_t> &gif);

}  // namespace vikoran::bild
