// The image writer: draws the section texts with the glyphs into the
// 8192-byte image in memory, reports how full each section is, refuses the
// image when a section is too long or a character has no glyph, and only
// then writes it to its file in one step (outputFile.h).
#pragma once

// Writes the image to the named file; returns only when it was written
// completely. A missing name is reported as "(null)".
void writeImage(const char *outputName);

// The same run with the same report, without a file: returns only when a
// compile would have written the image.
void checkImage();

// Drops an output file that a failed run began; the old file stays.
void discardImage();
void resetImageWriter();
