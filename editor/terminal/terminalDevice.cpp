// The device functions of device.h for a terminal: start and end of the
// run, signals, timed waits, and the delegation to screen, keys and sound.
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>

#include "device.h"
#include "terminal.h"

namespace {

termios originalModes;
bool haveOriginalModes = false;
int videoMode = 3;
bool closed = false;
volatile std::sig_atomic_t pendingSignal = 0;
std::uint64_t waitDeadline = 0;  // where the chain of waits stands, in microseconds
std::uint64_t lastWaitEnd = 0;   // when the last wait returned

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int fatalSignals[] = {SIGABRT, SIGFPE, SIGILL,
#if !defined(__SANITIZE_ADDRESS__)
                            SIGSEGV, SIGBUS
#endif
};

void noteSignal(int signal) {
    if (pendingSignal == 0) pendingSignal = signal;
}

void fatalSignal(int signal) {
    emergencyRestore();
    if (haveOriginalModes) tcsetattr(STDIN_FILENO, TCSANOW, &originalModes);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installSignals() {
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocking wait returns and sees the flag
    for (int signal : endingSignals) sigaction(signal, &action, nullptr);
    action.sa_handler = fatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : fatalSignals) sigaction(signal, &action, nullptr);
}

// Everything the device changed is given back; safe to call more than once.
void closeDevice(bool reprint) {
    if (closed) return;
    closed = true;
    soundClose();
    releaseScreen(reprint);
    if (haveOriginalModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &originalModes);
}

void closeAtExit() {
    closeDevice(true);
}

// Keys typed during the start-up sound must not echo onto the old screen.
void quietTerminal() {
    if (tcgetattr(STDIN_FILENO, &originalModes) != 0) return;
    haveOriginalModes = true;
    termios quiet = originalModes;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
}

// Box drawing and umlauts need a UTF-8 character type; a plain C locale
// (as under root or in containers) is taken to mean the usual UTF-8 terminal.
void chooseLocale() {
    std::setlocale(LC_ALL, "");
    const char *codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

[[noreturn]] void refuse(const char *message) {
    std::fprintf(stderr, "vikoran-rufzeichner: %s\n", message);
    std::exit(2);
}

// The terminal's description decides the text mode before anything is shown.
void learnTerminal() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        refuse("unbekannter Terminaltyp (TERM)");
    }
    int colours = tigetnum(const_cast<char *>("colors"));
    del_curterm(cur_term);
    const char *noColour = std::getenv("NO_COLOR");
    bool colourWanted = noColour == nullptr || noColour[0] == '\0';
    videoMode = colourWanted && colours >= 8 ? 3 : 7;
}

void sleepUntil(std::uint64_t microseconds) {
    timespec until{static_cast<time_t>(microseconds / 1000000),
                   static_cast<long>(microseconds % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        checkSignals();
    }
}

// Long waits watch the terminal for resizes; keys are kept for later.
void watchUntil(std::uint64_t deadline) {
    for (;;) {
        std::uint64_t now = nowMicroseconds();
        if (now >= deadline) return;
        std::uint64_t left = deadline - now;
        if (left < 2000) {
            sleepUntil(deadline);
            return;
        }
        pumpInput(static_cast<int>(left / 1000));
        if (keyQueued()) sleepUntil(deadline);
    }
}

// Waits that follow one another directly form a chain of deadlines, so that
// the time spent between them does not add up: a sweep of thousands of tiny
// steps lasts what its steps add up to, and the sound generated for it keeps
// pace with the audio device. A wait that oversleeps is made up by the next
// ones. After a pause (a key awaited, a page drawn) the chain starts anew.
void waitFor(std::uint64_t microseconds, bool watchKeys) {
    checkSignals();
    showScreen(false);
    std::uint64_t now = nowMicroseconds();
    if (now > lastWaitEnd + 20000 || now > waitDeadline + 200000) waitDeadline = now;
    waitDeadline += microseconds;
    soundAdvance(microseconds);
    if (watchKeys && screenTaken()) {
        watchUntil(waitDeadline);
    } else {
        sleepUntil(waitDeadline);
    }
    lastWaitEnd = nowMicroseconds();
}

}  // namespace

std::uint64_t nowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

int silenceErrors() {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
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

void checkSignals() {
    int signal = pendingSignal;
    if (signal == 0) return;
    closeDevice(true);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

void terminalLost() {
    closeDevice(false);
    std::_Exit(129);
}

void deviceOpen() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        refuse("braucht ein Terminal als Ein- und Ausgabe");
    }
    chooseLocale();
    learnTerminal();
    installSignals();
    quietTerminal();
    std::atexit(closeAtExit);
    soundOpen();
    checkSignals();
}

bool deviceKeyWaiting() {
    pumpInput(0);
    return keyQueued();
}

std::uint8_t deviceReadKey() {
    while (!keyQueued()) pumpInput(-1);
    return popKey();
}

void deviceToneOn(unsigned hertz) {
    soundToneOn(hertz);
}

void deviceToneOff() {
    soundToneOff();
}

void deviceBell() {
    ringTerminalBell();
}

void deviceWaitMs(unsigned milliseconds) {
    waitFor(static_cast<std::uint64_t>(milliseconds) * 1000, true);
}

void deviceWaitMicroseconds(unsigned microseconds) {
    waitFor(microseconds, false);
}

int deviceVideoMode() {
    return videoMode;
}

void deviceShow() {
    checkSignals();
    showScreen(false);
}

void deviceExit(int status) {
    closeDevice(true);
    std::exit(status);
}
