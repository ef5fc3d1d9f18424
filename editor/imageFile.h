// Loading and saving the image file.
#pragma once

#include <cstdint>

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
