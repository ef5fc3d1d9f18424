// Where the texts of an image lie. Each half holds either one whole-half
// text or six blocks; the compiler's section keywords are these names, in
// this order, and the image tools label what they show with them.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/eprom.h"

namespace vikoran {

struct SectionLayout {
    const char *name;        // the section keyword, upper case
    std::uint16_t capacity;  // bytes the section occupies in the image
    std::uint16_t address;   // its first byte, when its half holds it
    int half;                // 0 for the first half, 1 for the second
};

constexpr int sectionCount = 14;
constexpr int sectionText1 = 0;
constexpr int sectionText2 = 1;
constexpr int sectionBlock1A = 2;
constexpr int sectionBlock2A = 8;
constexpr int blocksPerHalf = 6;
constexpr int halfCount = 2;

constexpr SectionLayout sectionLayout[sectionCount] = {
    {"TEXT1", 4096, 0x0000, 0},   {"TEXT2", 4096, 0x1000, 1},
    {"BLOCK1A", 128, 0x0000, 0},  {"BLOCK1B", 128, 0x0080, 0},
    {"BLOCK1C", 256, 0x0100, 0},  {"BLOCK1D", 512, 0x0200, 0},
    {"BLOCK1E", 1024, 0x0400, 0}, {"BLOCK1F", 2048, 0x0800, 0},
    {"BLOCK2A", 128, 0x1000, 1},  {"BLOCK2B", 128, 0x1080, 1},
    {"BLOCK2C", 256, 0x1100, 1},  {"BLOCK2D", 512, 0x1200, 1},
    {"BLOCK2E", 1024, 0x1400, 1}, {"BLOCK2F", 2048, 0x1800, 1},
};

// The whole-half section of a half, and the first of its six blocks.
constexpr int wholeHalfSection(int half) { return half == 0 ? sectionText1 : sectionText2; }
constexpr int firstBlockOf(int half) { return half == 0 ? sectionBlock1A : sectionBlock2A; }
constexpr std::uint16_t halfStart(int half) { return half == 0 ? firstHalfStart : secondHalfStart; }

// The index of a section name in any letter case, or -1.
constexpr int sectionIndex(std::string_view name) {
    for (int i = 0; i < sectionCount; ++i) {
        std::string_view known = sectionLayout[i].name;
        if (known.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) {
            char c = name[k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            same = c == known[k];
        }
        if (same) return i;
    }
    return -1;
}

// The layout is consistent: each half is exactly filled, by its whole-half
// text or by its blocks laid end to end from the half's start.
constexpr bool halfLaidOut(int half) {
    const SectionLayout &whole = sectionLayout[wholeHalfSection(half)];
    if (whole.capacity != halfSize || whole.address != halfStart(half) || whole.half != half) return false;
    std::uint32_t next = halfStart(half);
    for (int i = firstBlockOf(half); i < firstBlockOf(half) + blocksPerHalf; ++i) {
        if (sectionLayout[i].address != next || sectionLayout[i].half != half) return false;
        next += sectionLayout[i].capacity;
    }
    return next == halfStart(half) + halfSize;
}
static_assert(halfLaidOut(0) && halfLaidOut(1));

}  // namespace vikoran
