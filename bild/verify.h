// The verify command's comparison: the differences between what a chip
// should hold and what was read out of it, grouped into address ranges,
// and the faults a technician meets, recognised by their pattern.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bild/expectedImage.h"

namespace vikoran::bild {

// A run of differing bytes within one section (and, from a source, within
// one character's columns).
struct DifferenceRange {
    std::uint32_t start, end;  // image addresses, both included
    TextPlace place;           // of start
};

enum class FaultKind { blank, stuckBit, addressLine, halvesSwapped, offset, repeated };

struct Fault {
    FaultKind kind;
    int number = 0;  // the bit or the address line
    int value = 0;   // what the bit, line or blank chip reads
    long offset = 0;
    bool chipPart = false;  // offset: where a larger chip holds the image, not a move
};

struct Comparison {
    std::size_t dumpSize = 0;
    std::size_t windowStart = 0;  // where in the dump the image was compared
    std::size_t compared = 0;     // bytes compared from there: the image, or a larger chip whole
    bool equal = false;
    std::size_t differences = 0;
    std::vector<std::uint32_t> differing;  // image addresses
    std::vector<DifferenceRange> ranges;
    std::vector<Fault> faults;
};

// Compares the dump with the expected image: at offset when it is not
// negative, else at the dump's start (a larger chip holding the image
// repeated counts as equal).
Comparison compareDump(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump, long offset);

// The report for standard output, German.
std::string verifyReport(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump,
                         const Comparison &comparison, const std::string &expectedName, const std::string &dumpName);

// The same as one JSON object.
std::string verifyJson(const ExpectedImage &expected, const Comparison &comparison);

}  // namespace vikoran::bild
