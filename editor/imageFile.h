// Loading and saving the image file.
#pragma once

#include <cstdint>

// The width of the name field of L and S, and so the longest file name.
constexpr std::uint8_t nameFieldWidth = 12;

void loadImage();
// The load after the name was confirmed: reads the file named fileName,
// reporting from the cursor, which stands at column 1 of the status row.
void readNamedImage();
void saveImage();
void checkAbort();
