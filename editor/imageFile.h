// Loading and saving the image file.
#pragma once

#include <cstdint>
#include <string>

namespace vikoran::editor {

// The width of the name field of L and S, and so the longest file name.
constexpr std::uint8_t nameFieldWidth = 12;

// True when a file was read into the image, even in part.
bool loadImage();
// The load after the name was confirmed: reads the file named fileName,
// reporting from the cursor, which stands at column 1 of the status row;
// false when there was no file to read.
bool readNamedImage();
void saveImage();
void checkAbort();

// The last resort when the run is ended from outside: an image with changes
// not saved is written to NAME.save beside the file of its name (NAME.save.1
// and on when that exists), never over a file. True with the name written,
// or with an empty name when nothing needed keeping; false with errno and
// the name tried when it could not be written.
bool keepUnsavedImage(std::string &written);

}  // namespace vikoran::editor
