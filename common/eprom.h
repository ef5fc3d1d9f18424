// The EPROM image shared by the compiler and the editor: a 2764 holds 8192
// column bytes, each eight vertical pixels of the display band.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vikoran {

constexpr std::size_t imageSize = 8192;           // bytes of a 2764
constexpr std::size_t halfSize = imageSize / 2;   // each half holds one text or six blocks
constexpr std::uint16_t firstHalfStart = 0x0000;
constexpr std::uint16_t secondHalfStart = 0x1000;
constexpr std::uint16_t lastAddress = imageSize - 1;
constexpr int pixelRows = 8;                      // bit 0 is the top pixel, bit 7 the bottom

// The bit of a column byte that holds the pixel of the given row (0 = top).
constexpr std::uint8_t pixelMask(int row) { return static_cast<std::uint8_t>(1u << row); }

using EpromImage = std::uint8_t[imageSize];

}  // namespace vikoran
