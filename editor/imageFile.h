// Loading and saving the image file.
#pragma once

void loadImage();
void saveImage();
void checkAbort();
