// What the other files of the terminal device build on: the clock, the
// note of an ending signal, and the error stream.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include "terminal.h"

namespace {

volatile std::sig_atomic_t pendingSignal = 0;

}  // namespace

std::uint64_t nowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

int endingSignal() { return pendingSignal; }

void noteEndingSignal(int signal) {
    if (pendingSignal == 0) pendingSignal = signal;
}

int silenceErrors() {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
    return saved;
}

void restoreErrors(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}
