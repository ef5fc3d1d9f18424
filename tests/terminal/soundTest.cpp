// The speaker as it sounds: SDL's disk audio driver records the samples of
// the warning beep and of the sweep, which are measured here. Without any
// audio device the beep rings the terminal bell instead.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/screenKit.h"
#include "editor/squareWave.h"
#include "editor/terminal/terminal.h"

using namespace vikoran;
using namespace vikoran::editor;
using namespace vikoran::editor::terminal;

namespace {

// A run of sound between two silences, as measured from the samples.
struct Tone {
    std::size_t start;   // first sample
    std::size_t length;  // samples
    double hertz;        // from the sign changes of the square wave
};

std::vector<Tone> tonesIn(const std::vector<std::int16_t> &samples) {
    std::vector<Tone> tones;
    std::size_t i = 0;
    while (i < samples.size()) {
        if (samples[i] == 0) {
            ++i;
            continue;
        }
        std::size_t start = i;
        int changes = 0;
        for (++i; i < samples.size() && samples[i] != 0; ++i) {
            if ((samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
        }
        std::size_t length = i - start;
        // A whole number of periods has an odd number of changes inside it.
        double periods = (changes + 1) / 2.0;
        tones.push_back({start, length, periods * soundRate / static_cast<double>(length)});
    }
    return tones;
}

double milliseconds(std::size_t samples) {
    return samples * 1000.0 / soundRate;
}

class DiskSound : public ::testing::Test {
protected:
    std::filesystem::path file;

    void SetUp() override {
        file = std::filesystem::temp_directory_path() /
               ("vkterm-sound-" + std::to_string(getpid()) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        // The disk driver paces itself in whole milliseconds: 10 for a buffer
        // of 10.7 ms would drain faster than any real device plays.
        setenv("SDL_DISKAUDIODELAY", "11", 1);
    }

    void TearDown() override {
        std::filesystem::remove(file);
        SDL_Quit();
    }

    // Plays `sound` on the disk device and returns what was recorded.
    std::vector<std::int16_t> record(void (*sound)()) {
        soundOpen();
        sound();
        soundClose();
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
};

TEST_F(DiskSound, BeepIsTwoTonesWithAGap) {
    std::vector<Tone> tones = tonesIn(record(warningBeep));
    ASSERT_EQ(tones.size(), 2u);
    struct Expected {
        double hertz;
        double ms;
    } expected[] = {{1200, 20}, {800, 20}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(tones[i].hertz, expected[i].hertz, expected[i].hertz * 0.02);
        EXPECT_NEAR(milliseconds(tones[i].length), expected[i].ms, 1.0);
    }
    double gap = milliseconds(tones[1].start - tones[0].start - tones[0].length);
    EXPECT_NEAR(gap, 10.0, 1.0);
}

TEST_F(DiskSound, SweepIsOneToneFromLowToHighAndBack) {
    std::vector<std::int16_t> samples = record(sweep);
    std::vector<Tone> tones = tonesIn(samples);
    ASSERT_EQ(tones.size(), 1u);
    // 3802 steps of the same short pause, without a gap.
    double stepMs = milliseconds(tones[0].length) / 3802;
    EXPECT_GT(stepMs, 0.01);
    EXPECT_LT(stepMs, 0.2);
    // Its halves glide through the same frequencies: the middle is the highest.
    std::size_t quarter = tones[0].length / 4;
    std::vector<std::int16_t> parts[4];
    for (int i = 0; i < 4; ++i) {
        auto begin = samples.begin() + static_cast<std::ptrdiff_t>(tones[0].start + i * quarter);
        parts[i].assign(begin, begin + static_cast<std::ptrdiff_t>(quarter));
    }
    double hertz[4];
    for (int i = 0; i < 4; ++i) hertz[i] = tonesIn(parts[i])[0].hertz;
    EXPECT_NEAR(hertz[0], hertz[3], hertz[0] * 0.05);
    EXPECT_NEAR(hertz[1], hertz[2], hertz[1] * 0.05);
    EXPECT_GT(hertz[1], hertz[0] * 1.5);
    EXPECT_NEAR(hertz[0], (100 + 1050) / 2.0, 60);
    EXPECT_NEAR(hertz[1], (1050 + 2000) / 2.0, 60);
}

// Reads what was written to standard output while `sound` played with no
// audio device at all.
std::string outputWithoutAudio(void (*sound)()) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[1]);
    soundOpen();
    sound();
    soundClose();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    char buffer[64];
    ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
    close(pipeEnds[0]);
    SDL_Quit();
    return std::string(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
}

TEST(NoAudio, BeepRingsTheBellOnceAndTheSweepIsSilent) {
    EXPECT_EQ(outputWithoutAudio(warningBeep), "\a");
    EXPECT_EQ(outputWithoutAudio(sweep), "");
}

}  // namespace
