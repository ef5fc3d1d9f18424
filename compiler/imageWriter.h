// The image writer: draws the section texts with the glyphs into the
// 8192-byte image file, reports how full each section is, and refuses the
// image when a section is too long. Once the file exists, every failure
// removes it again, so no truncated image is ever left behind.
#pragma once

// Writes the image; returns only when it was written completely.
void writeImage(const char *outputName);

// Closes and removes an output file that a failed run left open.
void discardImage();
void resetImageWriter();
