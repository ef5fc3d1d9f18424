// Reading an image file: 8192 bytes, or with lenient any length, padded
// with dark columns or cut; or an Intel HEX or S-record file of the image,
// told by its content. Only a regular file is read, so that a FIFO or a
// device never makes the program wait.
#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "common/eprom.h"
#include "common/imageFormats.h"
#include "common/imageIo.h"

namespace vikoran::bild {

struct ImageInput {
    std::uint8_t bytes[imageSize];
    std::size_t fileSize;
    ImageFormat format;
    std::uint64_t device, inode;  // to refuse writing over the image
};

// Opens a regular file for reading without ever waiting (imageIo.h); false
// with a German message in problem.
bool openRegularFile(const std::string &path, InputFile &file, std::string &problem);

// False with a German message when the file cannot be read or has the wrong
// size, or a text format with an error (its line named); with lenient a
// wrong size only gives a note in warning, as do the addresses a text
// format leaves out (they read as 0xff).
bool readImageFile(const std::string &path, bool lenient, ImageInput &image, std::string &problem,
                   std::string &warning);

// A dump read out of a chip of 8, 16, 32 or 64 KB, in any of the formats;
// a file of any other size is read as an image.
struct DumpInput {
    std::vector<std::uint8_t> bytes;
    ImageFormat format;
    std::uint64_t device, inode;
};
constexpr std::size_t largestChip = 65536;
bool readDumpFile(const std::string &path, bool lenient, DumpInput &dump, std::string &problem,
                  std::string &warning);

}  // namespace vikoran::bild
