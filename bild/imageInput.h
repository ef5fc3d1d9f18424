// Reading an image file: 8192 bytes, or with lenient any length, padded
// with dark columns or cut. Only a regular file is read, so that a FIFO or
// a device never makes the program wait.
#pragma once

#include <cstdint>
#include <string>

#include "eprom.h"

struct ImageInput {
    std::uint8_t bytes[imageSize];
    std::size_t fileSize;
    std::uint64_t device, inode;  // to refuse writing over the image
};

// Opens a regular file for reading without ever waiting (a FIFO or a
// device is refused after a look at what was opened); -1 with a German
// message in problem.
int openRegularFile(const std::string &path, std::string &problem);

// False with a German message when the file cannot be read or has the wrong
// size; with lenient a wrong size only gives a note in warning.
bool readImageFile(const std::string &path, bool lenient, ImageInput &image, std::string &problem,
                   std::string &warning);
