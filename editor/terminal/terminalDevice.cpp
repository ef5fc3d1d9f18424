// The device functions of device.h for a terminal: start and end of the
// run, signals, timed waits, and the delegation to screen, keys and sound.
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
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

#include "common/cp437.h"
#include "common/endingSignals.h"
#include "common/fileReplace.h"
#include "editor/console.h"
#include "editor/device.h"
#include "editor/imageFile.h"
#include "editor/terminal/terminal.h"
#include "editor/waitChain.h"

namespace vikoran::editor {
using namespace terminal;

namespace {

constexpr int refusedStatus = 2;

termios originalModes;
bool haveOriginalModes = false;
int terminalVideoMode = colourTextMode;
bool closed = false;
volatile std::sig_atomic_t givenBack = 0;  // the terminal given back for a stop, not taken again
WaitChain waits{0, 0};

// Every other signal that would end the program is noted and ends the run
// at the next look for keys or time (endingSignals.h); these faults cannot
// wait and give the terminal back in the handler.
CaughtSignals caughtEndings;
const int fatalSignals[] = {SIGABRT, SIGFPE, SIGILL,
#if !defined(__SANITIZE_ADDRESS__)
                            SIGSEGV, SIGBUS
#endif

};

void fatalSignal(int signal) {
    removePendingTemporary();  // a save cut off leaves no new file of its own behind
    emergencyRestore();
    if (haveOriginalModes && !givenBack) tcsetattr(STDIN_FILENO, TCSANOW, &originalModes);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installSignals() {
    openWakePipe();
    catchEndingSignals(noteEndingSignal, caughtEndings);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocking wait returns and sees the flag
    action.sa_handler = noteStopWanted;
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = noteContinued;
    sigaction(SIGCONT, &action, nullptr);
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
    // Given back for a stop the modes are the terminal's own already, and
    // setting them from the background would stop the program again.
    if (haveOriginalModes && !givenBack) tcsetattr(STDIN_FILENO, TCSADRAIN, &originalModes);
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

// Every refusal to run on this terminal ends here, before anything is shown.
[[noreturn]] void refuse(const std::string &message) {
    std::fprintf(stderr, "vikoran-rufzeichner: %s\n", cp437ToUtf8(message).c_str());
    std::exit(refusedStatus);
}

// Ctrl-Z or SIGTSTP: the terminal is given back as it was while the editor
// is stopped, and taken again when it goes on. The whole process group
// stops, as the terminal's own Ctrl-Z would stop it: a script that started
// the editor stops with it, and the shell that waits for the script gets
// its prompt back.
void stopHere() {
    suspendScreen();
    if (haveOriginalModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &originalModes);
    givenBack = 1;
    std::signal(SIGTSTP, SIG_DFL);
    kill(0, SIGTSTP);
    struct sigaction action {};
    action.sa_handler = noteStopWanted;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    takeContinued();
    // Killed while stopped (a shell's kill of the job sends SIGCONT with
    // it): the run ends in the background, the terminal stays the shell's.
    if (endingSignal() != 0) return;
    givenBack = 0;
    resumeScreen();
}

// When the terminal goes away (SIGHUP, or its end seen first) or the run is
// ended (SIGTERM), edits not saved are written beside the image before the
// terminal is given back. The handlers only note the signal; this runs in
// the program's normal course, never inside a handler or a save.
std::string keepImageBeforeEnd(int signal) {
    if (signal != SIGHUP && signal != SIGTERM) return {};
    std::string name;
    if (keepUnsavedImage(name)) {
        return name.empty() ? std::string() : "vikoran-rufzeichner: ungesicherte \xc3\x84nderungen in " + name + " geschrieben\n";
    }
    return "vikoran-rufzeichner: ungesicherte \xc3\x84nderungen nicht geschrieben (" + name + "): " +
           std::strerror(errno) + "\n";
}

void tellKept(const std::string &message) {
    if (!message.empty()) std::fputs(message.c_str(), stderr);
}

// Ends the run because of a signal that arrived, when one did; a stop and
// a continue are handled here too.
void checkSignals() {
    if (takeStopWanted()) stopHere();
    if (takeContinued()) resumeScreen();  // stopped from outside: the shell may have reset the modes
    int signal = endingSignal();
    if (signal == 0) return;
    const std::string kept = keepImageBeforeEnd(signal);
    closeDevice(true);
    tellKept(kept);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

// Leaves the program after the terminal has gone away.
[[noreturn]] void terminalLost() {
    const std::string kept = keepImageBeforeEnd(SIGHUP);
    closeDevice(false);
    tellKept(kept);
    std::_Exit(129);
}

void checkInput(InputEnd end) {
    if (end == InputEnd::signalCame) checkSignals();
    if (end == InputEnd::terminalGone) terminalLost();
}

// The terminal's description decides the text mode before anything is shown.
void learnTerminal() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        refuse("unbekannter Terminaltyp (TERM)");
    }
    // A screen editor needs to put the cursor anywhere (dumb terminals cannot).
    const char *move = tigetstr(const_cast<char *>("cup"));
    const bool addressable = move != nullptr && move != reinterpret_cast<char *>(-1);
    int colours = tigetnum(const_cast<char *>("colors"));
    del_curterm(cur_term);
    if (!addressable) refuse("Terminaltyp ohne Cursorsteuerung (TERM)");
    const char *noColour = std::getenv("NO_COLOR");
    bool colourWanted = noColour == nullptr || noColour[0] == '\0';
    terminalVideoMode = colourWanted && colours >= 8 ? colourTextMode : monochromeTextMode;
}

// A signal is handled as soon as it comes; a resize waits for the next look.
void sleepUntil(std::uint64_t microseconds) {
    for (;;) {
        checkSignals();
        const std::uint64_t now = nowMicroseconds();
        if (now >= microseconds) return;
        if (awaitWake(-1, static_cast<std::int64_t>(microseconds - now), false) == POLLERR) break;
    }
    // No wait that wakes: the plain sleep.
    timespec until{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) checkSignals();
}

// Before the screen is taken no key can come: only a signal ends the wait.
void awaitSignal() {
    awaitWake(-1, -1, false);
    checkSignals();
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
        checkInput(pumpInput(static_cast<int>(left / 1000)));
        if (keyQueued()) sleepUntil(deadline);
    }
}

// The sound generated for a wait keeps pace with the chain of deadlines.
void waitFor(std::uint64_t microseconds, bool watchKeys) {
    checkSignals();
    const std::uint64_t deadline = chainDeadline(waits, nowMicroseconds(), microseconds);
    soundAdvance(microseconds);
    if (watchKeys && screenTaken()) {
        watchUntil(deadline);
    } else {
        sleepUntil(deadline);
    }
    chainWaitEnded(waits, nowMicroseconds());
}

}  // namespace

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
    checkInput(pumpInput(0));
    return keyQueued();
}

std::uint8_t deviceReadKey() {
    while (!keyQueued()) {
        const InputEnd end = pumpInput(-1);
        checkInput(end);
        if (end == InputEnd::timeUp) awaitSignal();  // no screen to read from yet
    }
    return popKey();
}

bool deviceReadInput(std::uint8_t &key, MouseEvent &mouse) {
    while (!inputQueued()) {
        const InputEnd end = pumpInput(-1);
        checkInput(end);
        if (end == InputEnd::timeUp) awaitSignal();  // no screen to read from yet
    }
    return popInput(key, mouse);
}

void deviceLeaveMouse() {
    leaveMouseAlone();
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
    return terminalVideoMode;
}

// Curses takes the terminal with the first screen that has something on it.
void deviceShow() {
    checkSignals();
    if (!screenTaken() && consoleScreen.version != 0 && !takeScreen(terminalVideoMode == colourTextMode))
        refuse("das Terminal l\x84sst sich nicht bedienen");
    showScreen(false);
}

bool deviceScreenInView() {
    return screenFits();
}

void deviceExit(int status) {
    closeDevice(true);
    std::exit(status);
}

}  // namespace vikoran::editor
