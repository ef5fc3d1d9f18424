// The editor program on a pseudo-terminal of its own: what it writes in
// answer to each key, byte for byte, and the sound it records through SDL's
// disk audio driver.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The editor on a pseudo-terminal of 80x25.
class PtyEditor {
public:
    PtyEditor(const fs::path &folder, const std::vector<std::string> &environment) {
        winsize size{25, 80, 0, 0};
        child = forkpty(&master, nullptr, nullptr, &size);
        if (child == 0) {
            fs::current_path(folder);
            setenv("TERM", "xterm-256color", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            for (const std::string &setting : environment) putenv(const_cast<char *>(setting.c_str()));
            execl(EDITOR_PROGRAM, EDITOR_PROGRAM, static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~PtyEditor() {
        if (child > 0 && !ended) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
    PtyEditor(const PtyEditor &) = delete;
    PtyEditor &operator=(const PtyEditor &) = delete;

    // Everything written until the terminal has been quiet for `quietMs`.
    std::string drain(int quietMs) {
        std::string got;
        char buffer[65536];
        for (;;) {
            pollfd input{master, POLLIN, 0};
            if (poll(&input, 1, quietMs) <= 0) return got;
            const ssize_t count = read(master, buffer, sizeof buffer);
            if (count <= 0) return got;
            got.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // Reads until `text` has come (or five seconds have passed).
    std::string waitFor(const std::string &text) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) got += drain(50);
        return got;
    }

    // Sends the keys and returns what the editor writes in answer, read
    // until `until` has come and the terminal is quiet again.
    std::string answer(const std::string &keys, const std::string &until = "") {
        EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        std::string got = until.empty() ? std::string() : waitFor(until);
        return got + drain(300);
    }

    // Waits up to ten seconds for the editor to end: a loaded machine may
    // take its time over the farewell's sound and pause.
    int exitStatus() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            drain(20);
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

private:
    int master = -1;
    pid_t child = -1;
    bool ended = false;
};

class OnPty : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("vkpty-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

const std::string underline = "\033[3 q";
const std::string block = "\033[1 q";

// The field's cursor shape arrives with the key that changes it: the PC's
// underline from the start, which insert mode keeps, the block after Insert.
TEST_F(OnPty, CursorShapeReachesTheTerminalWithEachKey) {
    PtyEditor editor(folder, {});
    const std::string start = editor.waitFor("Adress");
    ASSERT_NE(start.find("Adress"), std::string::npos);
    EXPECT_NE(start.find(underline), std::string::npos);
    struct Step {
        const char *name;
        std::string keys;
        std::string shape;  // empty: no change
        std::string until;  // what shows that the key was handled
    } steps[] = {
        {"field opens in insert mode", "l", "", "LESEN"},
        {"Insert: overwrite mode", "\033[2~", block, block},
        {"Insert again: insert mode", "\033[2~", underline, underline},
        {"Insert: overwrite mode again", "\033[2~", block, block},
    };
    for (const Step &step : steps) {
        const std::string written = editor.answer(step.keys, step.until);
        const bool blockSent = written.find(block) != std::string::npos;
        const bool underlineSent = written.find(underline) != std::string::npos;
        EXPECT_EQ(blockSent, step.shape == block) << step.name;
        EXPECT_EQ(underlineSent, step.shape == underline) << step.name;
    }
    editor.answer("\r", "Sicher");
    editor.answer("N");
    editor.answer("q", "BEENDEN");
    editor.answer("J");
    EXPECT_EQ(editor.exitStatus(), 0);
}

// ---- the speaker, recorded --------------------------------------------------------

constexpr int soundRate = 48000;

struct Tone {
    std::size_t start;
    std::size_t length;
};

std::vector<Tone> tonesIn(const std::vector<std::int16_t> &samples) {
    std::vector<Tone> tones;
    for (std::size_t i = 0; i < samples.size();) {
        if (samples[i] == 0) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < samples.size() && samples[i] != 0) ++i;
        tones.push_back({start, i - start});
    }
    return tones;
}

double milliseconds(std::size_t samples) { return samples * 1000.0 / soundRate; }

// Runs the editor with SDL's disk driver taking a buffer of 10.7 ms every
// `delayMs`, answers the quit question and returns the recorded tones.
std::vector<Tone> recordedRun(const fs::path &folder, int delayMs) {
    const fs::path recording = folder / "sound.raw";
    std::vector<std::int16_t> samples;
    {
        PtyEditor editor(folder, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recording.string(),
                                  "SDL_DISKAUDIODELAY=" + std::to_string(delayMs)});
        EXPECT_NE(editor.waitFor("Adress").find("Adress"), std::string::npos);
        editor.answer("q");
        editor.answer("J");
        EXPECT_EQ(editor.exitStatus(), 0);
    }
    std::ifstream in(recording, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    samples.resize(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return tonesIn(samples);
}

// The start-up sweep and the end sweep are each one unbroken tone of the
// same length; between them the beep of the quit question.
TEST_F(OnPty, BothSweepsAreOneUnbrokenTone) {
    const std::vector<Tone> tones = recordedRun(folder, 11);
    ASSERT_EQ(tones.size(), 4u) << "sweep, the two tones of the beep, sweep";
    const double first = milliseconds(tones[0].length);
    const double last = milliseconds(tones[3].length);
    EXPECT_GT(first, 100.0);
    EXPECT_NEAR(first, last, last * 0.1);
    EXPECT_NEAR(milliseconds(tones[1].length), 20.0, 1.5);
    EXPECT_NEAR(milliseconds(tones[2].length), 20.0, 1.5);
}

// A device that takes its samples faster than they play (a third faster
// here) drains the queue in the middle of a sweep: what is added then is
// more of the tone, never a gap.
TEST_F(OnPty, AGreedyDeviceHearsNoGapInATone) {
    const std::vector<Tone> tones = recordedRun(folder, 8);
    ASSERT_EQ(tones.size(), 4u) << "sweep, the two tones of the beep, sweep";
    EXPECT_GT(milliseconds(tones[0].length), 150.0);
    EXPECT_GT(milliseconds(tones[3].length), 150.0);
}

}  // namespace
