// What the console needs from the machine: keys, speaker, clock, video mode
// and a place to show the screen. Each executable links exactly one device:
// the terminal device for the program, the test device for the tests.
#pragma once

#include <cstdint>

namespace vikoran::editor {

// Called once at program entry, before anything is shown or sounded.
void deviceOpen();

// Keys in the DOS form: an ordinary key gives its code, an extended key
// gives 0 and then its scan code. deviceReadKey blocks until a key comes.
bool deviceKeyWaiting();
std::uint8_t deviceReadKey();

// The mouse on the screen's cells, (1, 1) at the top left. Only the page's
// key loop takes mouse events, through deviceReadInput; deviceKeyWaiting
// and deviceReadKey drop those that came before a key, so that the mouse
// does nothing while a field, a question or a preview reads keys.
enum class MouseAction : std::uint8_t {
    leftPress, leftDrag, leftRelease, rightPress, rightDrag, wheelUp, wheelDown,
};
struct MouseEvent {
    MouseAction action;
    int column;
    int row;
};
// Blocks until a key or a mouse event comes: false with the key's code,
// or true with the mouse event.
bool deviceReadInput(std::uint8_t &key, MouseEvent &mouse);
// Called before deviceOpen: the terminal's own use of the mouse (selecting
// text) stays, no mouse event is ever delivered.
void deviceLeaveMouse();

void deviceToneOn(unsigned hertz);
void deviceToneOff();
void deviceBell();                 // code 7 written to the console
void deviceWaitMs(unsigned milliseconds);
void deviceWaitMicroseconds(unsigned microseconds);

int deviceVideoMode();             // colourTextMode or monochromeTextMode (console.h)

// Shows the console's screen (console.h). The console calls it before every
// key look, key read and wait; the device compares consoleScreen.version to
// skip work when nothing changed. A screen that was never written (version
// 0) is not shown, so sound before the first output plays over the old
// terminal.
void deviceShow();
// False while the place that shows the screen is too small for it (a
// notice stands instead, and only the keys that lead out come through).
bool deviceScreenInView();

// Ends the program with the status: restores what the device changed.
// The test device throws DeviceExit instead, so a test can go on.
[[noreturn]] void deviceExit(int status);

struct DeviceExit {
    int status;
};

}  // namespace vikoran::editor
