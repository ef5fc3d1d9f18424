// What the other files of the terminal device build on: the clock, the
// notes of the signals and the waits they wake, and the error stream.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "editor/terminal/terminal.h"

namespace vikoran::editor::terminal {

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t stopWanted = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;

// Every handler writes a byte here after its note, so that a wait on the
// other end wakes at once: also when the signal came just before the wait
// began, or was handled on another thread (the audio library's).
int wakePipe[2] = {-1, -1};
struct sigaction cursesResize {};  // what stood for SIGWINCH before: curses' own handler

void wake() {
    const int saved = errno;
    const char byte = 0;
    if (wakePipe[1] >= 0 && write(wakePipe[1], &byte, 1) < 0) {
        // Full: the wait will wake anyway.
    }
    errno = saved;
}

void drainWakePipe() {
    char bytes[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Curses learns of the resize as before; the note only wakes the wait.
void noteResize(int signal, siginfo_t *info, void *context) {
    if ((cursesResize.sa_flags & SA_SIGINFO) != 0) {
        if (cursesResize.sa_sigaction != nullptr) cursesResize.sa_sigaction(signal, info, context);
    } else if (cursesResize.sa_handler != SIG_DFL && cursesResize.sa_handler != SIG_IGN) {
        cursesResize.sa_handler(signal);
    }
    resized = 1;
    wake();
}

bool anyNoted(bool resizes) { return signalWaiting() || (resizes && resized != 0); }

timespec spanOf(std::int64_t microseconds) {
    return timespec{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
}

}  // namespace

std::uint64_t nowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

int endingSignal() { return pendingSignal; }

void noteEndingSignal(int signal) {
    if (pendingSignal == 0) pendingSignal = signal;
    wake();
}

void noteStopWanted(int) {
    stopWanted = 1;
    wake();
}

void noteContinued(int) {
    continued = 1;
    wake();
}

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

bool openWakePipe() {
    if (wakePipe[0] >= 0) return true;
    return pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) == 0;
}

void watchResizes() {
    static bool watching = false;
    if (watching) return;
    struct sigaction action {};
    action.sa_sigaction = noteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;  // no restart: a blocking call returns and the note is seen
    if (sigaction(SIGWINCH, nullptr, &cursesResize) != 0) return;
    action.sa_mask = cursesResize.sa_mask;
    watching = sigaction(SIGWINCH, &action, nullptr) == 0;
}

bool takeResized() {
    const bool was = resized != 0;
    resized = 0;
    return was;
}

// The pipe is emptied before the notes are looked at: a signal after that
// look leaves its byte for the poll, one before it is seen in its note.
short awaitWake(int fd, std::int64_t timeoutMicroseconds, bool resizes) {
    drainWakePipe();
    if (anyNoted(resizes)) return 0;
    pollfd watched[2] = {{wakePipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    const nfds_t count = fd >= 0 ? 2 : 1;
    const timespec span = spanOf(timeoutMicroseconds < 0 ? 0 : timeoutMicroseconds);
    const int ready = ppoll(watched, count, timeoutMicroseconds < 0 ? nullptr : &span, nullptr);
    if (ready < 0) return errno == EINTR ? 0 : POLLERR;
    return fd >= 0 ? watched[1].revents : 0;
}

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

}  // namespace vikoran::editor::terminal
