// Loading and saving the image file.
#pragma once

void loadImage();
// The load after the name was confirmed: reads the file named fileName,
// reporting from the cursor, which stands at column 1 of the status row.
void readNamedImage();
void saveImage();
void checkAbort();
