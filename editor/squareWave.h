// The PC speaker's square wave as samples, for a device that plays it
// through an audio stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vikoran::editor {

constexpr int soundRate = 48000;      // samples per second, mono
constexpr int soundAmplitude = 6000;  // of the signed 16-bit square wave

// Integer phase and sample counting, so that frequencies and durations stay
// exact over any number of short pieces.
struct SquareWave {
    unsigned hertz;          // 0: silence
    std::uint64_t phase;     // 0 to soundRate - 1, one period is soundRate
    std::uint64_t carry;     // remainder of microseconds * soundRate / 10^6
};

// Number of samples that `microseconds` adds, keeping the remainder.
std::size_t samplesFor(SquareWave &wave, std::uint64_t microseconds);
// Writes `count` samples of the wave into `out`.
void squareSamples(SquareWave &wave, std::int16_t *out, std::size_t count);

}  // namespace vikoran::editor
