// What the other files of the terminal device build on: the clock, the
// note of an ending signal, and the error stream.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include "terminal.h"

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t stopWanted = 0;
volatile std::sig_atomic_t continued = 0;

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

void noteStopWanted(int) { stopWanted = 1; }
void noteContinued(int) { continued = 1; }

bool takeStopWanted() {
    const bool wanted = stopWanted != 0;
    stopWanted = 0;
    return wanted;
}

bool takeContinued() {
    const bool was = continued != 0;
    continued = 0;
    return was;
}

bool signalWaiting() { return pendingSignal != 0 || stopWanted != 0 || continued != 0; }

int captureErrors() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int memory = memfd_create("vikoran-rufzeichner-errors", MFD_CLOEXEC);
    if (saved < 0 || memory < 0) {
        if (memory >= 0) close(memory);
        if (saved >= 0) close(saved);
        return silenceErrors();
    }
    dup2(memory, STDERR_FILENO);
    close(memory);
    return saved;
}

// Only calls that are safe in a signal handler, for a fatal signal's way out.
void copyKeptErrors(int saved) {
    if (saved < 0) return;
    const off_t length = lseek(STDERR_FILENO, 0, SEEK_END);
    char buffer[4096];
    for (off_t at = 0; length > 0 && at < length;) {
        const ssize_t got = pread(STDERR_FILENO, buffer, sizeof buffer, at);
        if (got <= 0) break;
        at += got;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(saved, buffer + done, static_cast<std::size_t>(got - done));
            if (put <= 0) break;
            done += put;
        }
    }
}

// What was kept goes to the real error stream, which is put back.
void releaseErrors(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    copyKeptErrors(saved);
    dup2(saved, STDERR_FILENO);
    close(saved);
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
