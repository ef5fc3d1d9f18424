// Runs vikoran-rufzeichner on a pseudo-terminal of 80x25 and measures, for
// a few kinds of key, the bytes the editor writes to the terminal in answer
// and the time from the key to the last byte of the answer; and the same
// for a resize, alone and with the keys held in a window too small.
//   terminalBench EDITOR ZEDRAPIN SOURCE_DIR [REPEATS]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int master = -1;
pid_t child = -1;
std::string seen;  // everything the editor wrote since the last key

// Reads what comes until the terminal has been quiet for `quietMs`; returns
// the time of the last byte.
Clock::time_point drain(int quietMs) {
    Clock::time_point last = Clock::now();
    char buffer[65536];
    for (;;) {
        pollfd input{master, POLLIN, 0};
        if (poll(&input, 1, quietMs) <= 0) return last;
        ssize_t count = read(master, buffer, sizeof buffer);
        if (count <= 0) return last;
        last = Clock::now();
        seen.append(buffer, static_cast<std::size_t>(count));
    }
}

void waitForText(const std::string &text) {
    for (int i = 0; i < 200 && seen.find(text) == std::string::npos; ++i) drain(50);
    if (seen.find(text) == std::string::npos) {
        std::fprintf(stderr, "the editor never showed \"%s\"\n", text.c_str());
        std::exit(1);
    }
    drain(100);
}

void send(const std::string &keys) {
    seen.clear();
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::exit(1);
}

void setSize(unsigned short columns, unsigned short rows) {
    winsize size{rows, columns, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
}

struct Answer {
    std::size_t bytes;
    double ms;
};

// One key (or one resize, when `keys` is empty) and the editor's answer.
Answer measure(const std::string &keys, unsigned short columns) {
    Clock::time_point start = Clock::now();
    if (keys.empty()) {
        seen.clear();
        setSize(columns, 25);
    } else {
        send(keys);
    }
    Clock::time_point last = drain(150);
    return {seen.size(), std::chrono::duration<double, std::milli>(last - start).count()};
}

void startEditor(const char *editor, const std::filesystem::path &folder) {
    winsize size{25, 80, 0, 0};
    child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) std::exit(1);
    if (child == 0) {
        std::filesystem::current_path(folder);
        setenv("TERM", "xterm-256color", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(editor, editor, static_cast<char *>(nullptr));
        _exit(127);
    }
}

void report(const char *name, const std::vector<Answer> &answers) {
    std::vector<std::size_t> bytes;
    std::vector<double> times;
    for (const Answer &answer : answers) {
        bytes.push_back(answer.bytes);
        times.push_back(answer.ms);
    }
    std::sort(bytes.begin(), bytes.end());
    std::sort(times.begin(), times.end());
    std::size_t middle = answers.size() / 2;
    std::printf("%-22s bytes median %5zu max %5zu   ms median %6.2f max %6.2f\n", name, bytes[middle],
                bytes.back(), times[middle], times.back());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: terminalBench EDITOR ZEDRAPIN SOURCE_DIR [REPEATS]\n");
        return 2;
    }
    int repeats = argc > 4 ? std::atoi(argv[4]) : 40;
    std::string editor = std::filesystem::absolute(argv[1]).string();
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("vkbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string compile = "cd '" + std::string(argv[3]) + "' && '" + argv[2] + "' examples/demo.zed '" +
                          (folder / "ZEKROxx.ROM").string() + "' >/dev/null";
    if (std::system(compile.c_str()) != 0) return 1;

    startEditor(editor.c_str(), folder);
    waitForText("Adress");
    send("l");
    waitForText("LESEN");
    send("\r");
    waitForText("Sicher");
    send("J");
    drain(1500);  // the load report stays a moment; only changed cells come, so no text to wait for

    std::vector<Answer> pixel, move, page, redraw, full;
    for (int i = 0; i < repeats; ++i) {
        // Set and clear the same pixel, so that every key changes it.
        pixel.push_back(measure(i % 2 == 0 ? "+" : "-", 80));
    }
    for (int i = 0; i < repeats; ++i) move.push_back(measure(i % 2 == 0 ? "\033[C" : "\033[D", 80));
    for (int i = 0; i < repeats; ++i) page.push_back(measure("\033[5~", 80));  // PgUp: the next 32 bytes
    for (int i = 0; i < repeats; ++i) redraw.push_back(measure("\033[18~", 80));  // F7: the page again
    for (int i = 0; i < repeats; ++i) {
        full.push_back(measure("", static_cast<unsigned short>(i % 2 == 0 ? 81 : 80)));
    }
    // Keys typed behind the notice of a window too small fill the editor's
    // queue; the resize that brings the page back is measured.
    std::vector<Answer> held;
    for (int i = 0; i < repeats; ++i) {
        setSize(79, 25);
        drain(150);
        send(std::string(1100, 'x'));
        drain(150);
        held.push_back(measure("", 80));
    }
    std::printf("vikoran-rufzeichner on a pseudo-terminal, 80x25, demo image, %d keys each\n", repeats);
    report("pixel edit (+/-)", pixel);
    report("cursor move (Right)", move);
    report("page change (PgUp)", page);
    report("page redraw (F7)", redraw);
    report("full redraw (resize)", full);
    report("resize, keys held", held);

    send("q");
    waitForText("Sicher");
    send("J");
    drain(300);
    send("N");
    drain(300);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    return 0;
}
