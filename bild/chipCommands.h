// The commands between the image and the EPROM programmer: convert (the
// programmer's file formats), info (size, sums, blank) and verify (a dump
// read back from a chip against what it should hold).
#pragma once

#include <string>
#include <vector>

namespace vikoran::bild {

struct ChipOptions {
    std::vector<std::string> arguments;  // after the command
    bool lenient = false, json = false, utf8 = false;
    std::string format;  // --format, empty when not given
    std::string png;     // --png, empty when not given
    long offset = -1;    // --offset, -1 when not given
};

int convertCommand(const ChipOptions &options);
int infoCommand(const ChipOptions &options);
int verifyCommand(const ChipOptions &options);

}  // namespace vikoran::bild
