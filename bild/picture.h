// The png command: the same view as show, as a picture of round LEDs on a
// dark panel, with labels and rulers in the bundled font. The look of the
// LEDs is the gif command's too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vikoran::bild {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3
};

constexpr int ledPitch = 5;        // picture pixels per LED, gap included
constexpr int pictureMargin = 12;
constexpr int defaultPictureColumns = 1024;  // a half in four bands

// The look of the panel and its LEDs, the same in every picture.
struct Colour {
    std::uint8_t r, g, b;
};
constexpr Colour panelColour{18, 18, 20};
constexpr Colour ledOffColour{52, 16, 14};
constexpr Colour ledOnColour{255, 52, 36};

// A round LED: the square of the pitch less the gap, with its corners cut.
// Whether the pixel at dx, dy of an LED's place is the LED (else the panel).
constexpr bool ledCovers(int dx, int dy) {
    constexpr int size = ledPitch - 1;
    const bool inside = dx >= 0 && dy >= 0 && dx < size && dy < size;
    const bool corner = (dx == 0 || dx == size - 1) && (dy == 0 || dy == size - 1);
    return inside && !corner;
}

// Draws the sections, bandColumns LEDs per band at most. With marks (one
// byte per image address), a column whose mark is not zero is drawn in the
// marking colour with a bar below it, and the band runs at least to it.
Picture drawPicture(const std::uint8_t *image, const std::vector<int> &sections, int bandColumns,
                    const std::uint8_t *marks = nullptr);

// The picture as PNG bytes; false when the library fails.
bool encodePng(const Picture &picture, std::vector<std::uint8_t> &png);

}  // namespace vikoran::bild
