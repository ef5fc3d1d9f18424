// The image writer: draws the section texts with the glyphs into the
// 8192-byte image file, reports how full each section is, and refuses the
// image when a section is too long. Once the file exists, every failure
// removes it again, so no truncated image is ever left behind.
#pragma once

#include <cstdint>

extern bool overflowFlag;

// Writes the image; returns only when it was written completely.
void writeImage(const char *outputName);
std::uint64_t writeSection(int index);
std::uint16_t emitGlyph(std::uint8_t code);

// Closes and removes an output file that a failed run left open.
void discardImage();
void resetImageWriter();
