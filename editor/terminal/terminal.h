// The terminal device: the console's screen drawn with curses, keys read
// from the terminal, the speaker played through SDL audio. This header joins
// the device's files; the editor sees only device.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- terminalStyle.cpp: pure mappings, testable without a terminal ----

// How one DOS attribute byte is shown. Colours are terminal (ANSI) numbers.
struct CellStyle {
    int foreground;   // 0 to 15, or -1 for the terminal's own colour
    int background;   // 0 to 7, or -1 for the terminal's own colour
    bool bold;
    bool reverse;
    bool underline;
    bool hidden;      // drawn as a blank
};

// DOS numbers its colours blue-green-red, terminals red-green-blue.
int ansiColour(int dosColour);

// A colour terminal with `colours` colours (8 or more): bright foregrounds
// become colours 8 to 15 where the terminal has them, else bold.
CellStyle colourStyle(std::uint8_t attribute, int colours);

// The monochrome text mode: no colour, only normal, bright, underline,
// reverse and invisible, as a monochrome adapter shows the attributes.
CellStyle monoStyle(std::uint8_t attribute);

enum class CursorLook { hidden, underline, block };

// The cursor's look from its scan lines (first, last) in a cell of 8 lines
// (colour modes) or 14 lines (monochrome, recognised by last above 7).
CursorLook cursorLook(int first, int last);

// The DECSCUSR parameter of a look: blinking like the PC's hardware cursor.
int cursorStyleCode(CursorLook look);

// ---- terminalKeys.cpp ----

// DOS codes of one key as curses delivers it: `isKeyCode` for a function
// key (KEY_UP ...), else a Unicode character. Writes 0, 1 or 2 codes.
int dosKeyCodes(bool isKeyCode, unsigned value, std::uint8_t codes[2]);

// Key codes decoded but not yet read by the editor.
bool keyQueued();
std::uint8_t popKey();

// Reads what the terminal has sent into the key queue, waiting at most
// timeoutMs (0: do not wait, -1: without limit) for the first input.
// Handles resizes on the way; returns when a key is queued or the time is up.
void pumpInput(int timeoutMs);

// ---- terminalScreen.cpp ----

bool screenTaken();
// Takes the terminal over (once) and draws what changed since the last
// call; `force` redraws everything (after a resize).
void showScreen(bool force);
// Gives the terminal back; `reprint` writes the last screen into the
// terminal's normal screen so that it stays readable after the end.
void releaseScreen(bool reprint);
void ringTerminalBell();
// Restores the terminal with async-signal-safe calls only (fatal signals).
void emergencyRestore();

// ---- terminalSound.cpp ----

constexpr int soundRate = 48000;      // samples per second, mono
constexpr int soundAmplitude = 6000;  // of the signed 16-bit square wave

// The square wave generator: integer phase and sample counting, so that
// frequencies and durations stay exact over any number of short pieces.
struct SquareWave {
    unsigned hertz;          // 0: silence
    std::uint64_t phase;     // 0 to soundRate - 1, one period is soundRate
    std::uint64_t carry;     // remainder of microseconds * soundRate / 10^6
};
// Number of samples that `microseconds` adds, keeping the remainder.
std::size_t samplesFor(SquareWave &wave, std::uint64_t microseconds);
// Writes `count` samples of the wave into `out`.
void squareSamples(SquareWave &wave, std::int16_t *out, std::size_t count);

void soundOpen();
void soundClose();
void soundToneOn(unsigned hertz);
void soundToneOff();
// Lets `microseconds` of the current tone (or silence) pass.
void soundAdvance(std::uint64_t microseconds);

// ---- terminalDevice.cpp ----

// Ends the run because of a signal that arrived, when one did.
void checkSignals();
// Leaves the program after the terminal has gone away.
[[noreturn]] void terminalLost();
// Monotonic time in microseconds.
std::uint64_t nowMicroseconds();
// The audio libraries report on the error stream, which is the screen:
// silenceErrors points it at /dev/null and returns the old stream (-1 if
// none was kept), restoreErrors puts that back.
int silenceErrors();
void restoreErrors(int saved);
