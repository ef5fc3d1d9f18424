// The png command: the same view as show, as a picture of round LEDs on a
// dark panel, with labels and rulers in the bundled font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3
};

constexpr int ledPitch = 5;        // picture pixels per LED, gap included
constexpr int pictureMargin = 12;
constexpr int defaultPictureColumns = 1024;  // a half in four bands

// Draws the sections, bandColumns LEDs per band at most. With marks (one
// byte per image address), a column whose mark is not zero is drawn in the
// marking colour with a bar below it, and the band runs at least to it.
Picture drawPicture(const std::uint8_t *image, const std::vector<int> &sections, int bandColumns,
                    const std::uint8_t *marks = nullptr);

// The picture as PNG bytes; false when the library fails.
bool encodePng(const Picture &picture, std::vector<std::uint8_t> &png);

