#include "editor/squareWave.h"

namespace vikoran::editor {

std::size_t samplesFor(SquareWave &wave, std::uint64_t microseconds) {
    std::uint64_t total = wave.carry + microseconds * soundRate;
    wave.carry = total % 1000000;
    return static_cast<std::size_t>(total / 1000000);
}

void squareSamples(SquareWave &wave, std::int16_t *out, std::size_t count) {
    std::uint64_t step = wave.hertz % soundRate;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::int16_t>(wave.phase < soundRate / 2 ? soundAmplitude : -soundAmplitude);
        wave.phase += step;
        if (wave.phase >= soundRate) wave.phase -= soundRate;
    }
}

}  // namespace vikoran::editor
