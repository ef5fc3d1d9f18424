// The terminal device: the console's screen drawn with curses, keys read
// from the terminal, the speaker played through SDL audio. This header joins
// the device's files; the editor sees only device.h. The files build on one
// another in this order, none on a later one: terminalBase, terminalScreen,
// terminalSound, terminalKeys, terminalDevice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/device.h"
#include "editor/displayStyle.h"

namespace vikoran::editor::terminal {

// ---- terminalBase.cpp: clock, signals, the error stream ----

// Monotonic time in microseconds.
std::uint64_t nowMicroseconds();
// The signal that asks the run to end, 0 while none came.
int endingSignal();
// Notes the first ending signal (a signal handler).
void noteEndingSignal(int signal);
// Job control: a stop asked for (SIGTSTP) and a continue after a stop
// (SIGCONT), noted by signal handlers and taken once each.
void noteStopWanted(int signal);
void noteContinued(int signal);
bool takeStopWanted();
bool takeContinued();
// An ending signal, a stop or a continue waits to be handled.
bool signalWaiting();
// The pipe through which every note of a signal wakes awaitWake; false
// when it cannot be made (the waits then wake only for signals that
// interrupt them).
bool openWakePipe();
// Resizes of the window (SIGWINCH): noted and waking awaitWake, after the
// handler that stood before (curses' own, installed when it took the
// terminal) has run. Taken once each.
void watchResizes();
bool takeResized();
// Waits until `fd` (none when negative) has input or an error, the time is
// up (a negative time: no limit), or a signal is noted: one noted before
// the wait as well, and a resize only when `resizes`. Returns the poll's
// events of `fd`, 0 when none came (the time is up or a note stands), or
// POLLERR when the wait itself failed.
short awaitWake(int fd, std::int64_t timeoutMicroseconds, bool resizes);
// The audio libraries report on the error stream, which is the screen:
// silenceErrors points it at /dev/null and returns the old stream (-1 if
// none was kept), restoreErrors puts that back. captureErrors keeps what is
// written in memory instead, and releaseErrors writes that out when it puts
// the old stream back.
int silenceErrors();
void restoreErrors(int saved);
int captureErrors();
void releaseErrors(int saved);
// Writes what captureErrors kept to `saved` and leaves both open; safe in
// a signal handler.
void copyKeptErrors(int saved);

// ---- terminalScreen.cpp ----

// The DECSCUSR parameter of a look: blinking like the PC's hardware cursor.
int cursorStyleCode(CursorLook look);

bool screenTaken();
// Takes the terminal over with curses, in colour or in the monochrome look;
// false when curses cannot work the terminal.
bool takeScreen(bool colour);
// Draws what changed since the last call on a taken screen; `force`
// redraws everything (after a resize).
void showScreen(bool force);
// Gives the terminal back; `reprint` writes the last screen into the
// terminal's normal screen so that it stays readable after the end, and
// the cursor is left at the start of the line below its last text. A
// screen given back for a stop is only let go: the terminal is the shell's.
void releaseScreen(bool reprint);
// Gives the terminal back for a stop, and takes it again after it.
void suspendScreen();
void resumeScreen();
// The screen is at least 80x25; else a notice stands and keys are held.
bool screenFits();
void ringTerminalBell();
// Restores the terminal with async-signal-safe calls only (fatal signals).
void emergencyRestore();
// The mouse: reported in the SGR form while the screen is taken, unless
// left alone (before the screen is taken). Curses gives the start of a
// report as mouseReportKey, above every key it names; the rest follows as
// characters.
constexpr int mouseReportKey = 01000;
void leaveMouseAlone();
bool mouseReported();

// ---- terminalSound.cpp ----

void soundOpen();
void soundClose();
void soundToneOn(unsigned hertz);
void soundToneOff();
// Lets `microseconds` of the current tone (or silence) pass.
void soundAdvance(std::uint64_t microseconds);

// ---- terminalKeys.cpp ----

// DOS codes of one key as curses delivers it: `isKeyCode` for a function
// key (KEY_UP ...), else a Unicode character. Writes 0, 1 or 2 codes.
int dosKeyCodes(bool isKeyCode, unsigned value, std::uint8_t codes[2]);

// Key codes and mouse events decoded but not yet read by the editor; none
// is handed on while the screen does not fit. keyQueued drops the mouse
// events before the next key, popInput hands on either.
bool keyQueued();
std::uint8_t popKey();
bool inputQueued();
// True and the event for the mouse, false and the code for a key.
bool popInput(std::uint8_t &code, MouseEvent &mouse);
// The mouse event of an SGR report's rest ("0;12;10M"); false when the
// report means nothing to the editor or is malformed.
bool mouseEventOf(const std::string &report, MouseEvent &mouse);

enum class InputEnd { keyQueued, timeUp, signalCame, terminalGone };

// Reads what the terminal has sent into the key queue, waiting at most
// timeoutMs (0: do not wait, -1: without limit) for the first input.
// Handles resizes on the way. Reads nothing before the screen is taken.
InputEnd pumpInput(int timeoutMs);

}  // namespace vikoran::editor::terminal
