// The image writer: draws the section texts with the glyphs into the
// 8192-byte image in memory, reports how full each section is, refuses the
// image when a section is too long or a character has no glyph, and only
// then writes it to its file in one step (outputFile.h).
#pragma once

#include <cstdint>

#include "common/imageFormats.h"

namespace vikoran::zedrapin {

// Writes the image to the named file, as raw bytes or in a programmer's
// text format; returns only when it was written completely. A missing name
// is reported as "(null)".
void writeImage(const char *outputName, ImageFormat format = ImageFormat::binary);

// The same run with the same report, without a file: returns only when a
// compile would have written the image.
void checkImage();

// The image the last writeImage or checkImage drew, 8192 bytes.
const std::uint8_t *drawnImage();

// Drops an output file that a failed run began (the old file stays) and
// forgets the last image's report.
void resetImageWriter();

}  // namespace vikoran::zedrapin
