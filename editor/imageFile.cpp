#include "imageFile.h"

// Placeholder until loading and saving land.
void loadImage() {}
void saveImage() {}
void checkAbort() {}
