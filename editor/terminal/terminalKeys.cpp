#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/cp437.h"
#include "editor/keyCodes.h"
#include "editor/terminal/terminal.h"

namespace vikoran::editor::terminal {

namespace {

struct KeyScan {
    int key;
    std::uint8_t scan;
};

// Function keys as curses names them, and the PC's scan codes. The keypad
// names (A1 ... C3) are the same keys on terminals that send them.
const KeyScan keyScans[] = {
    {KEY_HOME, scanHome}, {KEY_A1, scanHome}, {KEY_UP, scanUp}, {KEY_PPAGE, scanPgUp},
    {KEY_A3, scanPgUp}, {KEY_LEFT, scanLeft}, {KEY_B2, scanCentre}, {KEY_RIGHT, scanRight},
    {KEY_END, scanEnd}, {KEY_C1, scanEnd}, {KEY_DOWN, scanDown}, {KEY_NPAGE, scanPgDn},
    {KEY_C3, scanPgDn}, {KEY_IC, scanInsert}, {KEY_DC, scanDelete},
    {KEY_BTAB, scanShiftTab}, {KEY_F(11), scanF11}, {KEY_F(12), scanF12},
};

constexpr unsigned codeCtrlZ = 26;  // stops the editor, as in any full-screen program

// A key's code or a mouse event, in the order the terminal sent them.
struct Input {
    bool isMouse;
    std::uint8_t code;
    MouseEvent mouse;
};

// What was decoded from the terminal, waiting for the editor; room for the
// keys typed while the screen is too small to be used.
constexpr int queueSize = 1024;
Input queue[queueSize];
int queueHead = 0;
int queueCount = 0;

// Keys typed ahead stay with curses until the queue has room for a key's
// two codes, so none is lost.
bool queueHasRoom() {
    return queueCount + 2 <= queueSize;
}

void pushInput(const Input &input) {
    queue[(queueHead + queueCount) % queueSize] = input;
    ++queueCount;
}

// The editor has taken the first code of an extended key: the scan code
// belongs to it, whatever the window's size.
bool scanCodeNext = false;

// While the window is too small for the screen, only the keys that lead out
// of the program reach the editor: Q and Ctrl-C, ESC out of the Automat,
// and the answers to the questions on the way (J, N, Enter, and digits with
// Backspace for a Fill or Goto prompt that stands). The notice shows the
// question; on the page none of them but Q has a meaning.
bool answerKey(std::uint8_t code) {
    if (code >= '0' && code <= '9') return true;
    switch (code) {
    case 'Q': case 'q': case 'J': case 'j': case 'N': case 'n':
    case codeCtrlC: case codeEnter: case codeEscape: case codeBackspace:
        return true;
    default:
        return false;
    }
}

// Drops the keys before the first answer key, which were typed behind the
// notice and would act out of order; false when no answer key waits.
bool skipToAnswerKey() {
    int at = 0;
    while (at < queueCount) {
        const Input &input = queue[(queueHead + at) % queueSize];
        if (input.isMouse) {  // the mouse means nothing behind the notice
            ++at;
            continue;
        }
        if (input.code == codeExtended) {
            at += 2;  // a scan code is no key of its own
            continue;
        }
        if (answerKey(input.code)) break;
        ++at;
    }
    if (at >= queueCount) return false;
    queueHead = (queueHead + at) % queueSize;
    queueCount -= at;
    return true;
}

void pushKey(std::uint8_t code) { pushInput(Input{false, code, MouseEvent{}}); }

Input popEntry() {
    const Input input = queue[queueHead];
    queueHead = (queueHead + 1) % queueSize;
    --queueCount;
    if (!input.isMouse) scanCodeNext = !scanCodeNext && input.code == codeExtended;
    return input;
}

constexpr int reportWaitMs = 50;   // for the rest of a mouse report
constexpr std::size_t longestReport = 24;

// The rest of an SGR mouse report, up to its final "M" or "m", as curses
// hands it on character by character.
std::string readReportRest() {
    std::string rest;
    while (rest.size() < longestReport) {
        wint_t value = 0;
        const int kind = wget_wch(stdscr, &value);
        if (kind == ERR) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, reportWaitMs) <= 0) break;
            continue;
        }
        if (kind == KEY_CODE_YES) break;
        rest += static_cast<char>(value);
        if (value == 'M' || value == 'm') break;
    }
    return rest;
}

// A report from a window too small points at the notice, not at the page:
// it is read and dropped, never kept for a page that comes back.
void takeMouseReport() {
    MouseEvent mouse{};
    if (mouseEventOf(readReportRest(), mouse) && mouseReported() && screenFits()) pushInput(Input{true, 0, mouse});
}

int functionKeyScan(unsigned key) {
    // curses numbers Shift-F1 as F13 and Ctrl-F1 as F25.
    for (int n = 0; n < 10; ++n) {
        if (key == static_cast<unsigned>(KEY_F(n + 1))) return scanF1 + n;
        if (key == static_cast<unsigned>(KEY_F(n + 13))) return scanShiftF1 + n;
        if (key == static_cast<unsigned>(KEY_F(n + 25))) return scanCtrlF1 + n;
    }
    for (const KeyScan &entry : keyScans) {
        if (key == static_cast<unsigned>(entry.key)) return entry.scan;
    }
    return -1;
}

int keyCodeCodes(unsigned key, std::uint8_t codes[2]) {
    if (key == static_cast<unsigned>(KEY_ENTER)) {
        codes[0] = codeEnter;
        return 1;
    }
    if (key == static_cast<unsigned>(KEY_BACKSPACE)) {
        codes[0] = codeBackspace;
        return 1;
    }
    int scan = functionKeyScan(key);
    if (scan < 0) return 0;
    codes[0] = codeExtended;
    codes[1] = static_cast<std::uint8_t>(scan);
    return 2;
}

int characterCodes(unsigned character, std::uint8_t codes[2]) {
    if (character == 127 || character == 8) {
        codes[0] = codeBackspace;  // Backspace, whichever of the two the terminal sends
        return 1;
    }
    if (character == 10 || character == 13) {
        codes[0] = codeEnter;
        return 1;
    }
    if (character == 0) return 0;  // a lone 0 would be read as an extended key
    if (character < 128) {
        codes[0] = static_cast<std::uint8_t>(character);
        return 1;
    }
    int code = unicodeToCp437(static_cast<char32_t>(character));
    if (code < 128) return 0;  // no such character in code page 437
    codes[0] = static_cast<std::uint8_t>(code);
    return 1;
}

// The terminal has hung up: it reports an end or an error, and nothing to read.
bool hungUp(short events) {
    return (events & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (events & POLLIN) == 0;
}

// Takes one key from curses without waiting; false when there is none.
bool takeKey(int &unreadable) {
    wint_t value = 0;
    int kind = wget_wch(stdscr, &value);
    if (kind == ERR) return false;
    unreadable = 0;
    if (kind == KEY_CODE_YES && value == KEY_RESIZE) {
        showScreen(true);
        return true;
    }
    if (kind == KEY_CODE_YES && value == mouseReportKey) {
        takeMouseReport();
        return true;
    }
    if (kind != KEY_CODE_YES && value == codeCtrlZ) {
        noteStopWanted(0);
        return true;
    }
    std::uint8_t codes[2];
    int count = dosKeyCodes(kind == KEY_CODE_YES, static_cast<unsigned>(value), codes);
    for (int i = 0; i < count; ++i) pushKey(codes[i]);
    return true;
}

// The terminal's size asked directly: curses' own news of a resize comes
// only with a key read.
void noticeResize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return;
    if (size.ws_row == LINES && size.ws_col == COLS) return;
    resize_term(size.ws_row, size.ws_col);
    showScreen(true);
}

}  // namespace

int dosKeyCodes(bool isKeyCode, unsigned value, std::uint8_t codes[2]) {
    return isKeyCode ? keyCodeCodes(value, codes) : characterCodes(value, codes);
}

bool keyQueued() {
    while (queueCount > 0 && queue[queueHead].isMouse) popEntry();
    return inputQueued();
}

std::uint8_t popKey() {
    keyQueued();
    return popEntry().code;
}

// While the window is too small only the keys that lead out are handed on.
bool inputQueued() {
    if (queueCount == 0) return false;
    return screenFits() || scanCodeNext || skipToAnswerKey();
}

bool popInput(std::uint8_t &code, MouseEvent &mouse) {
    const Input input = popEntry();
    code = input.code;
    mouse = input.mouse;
    return input.isMouse;
}

// Button numbers of the SGR form: 0 left, 2 right, 32 added while moving,
// 64 and 65 the wheel; 4, 8 and 16 are Shift, Meta and Ctrl, which change
// nothing here. "M" ends a press or a move, "m" a release.
bool mouseEventOf(const std::string &report, MouseEvent &mouse) {
    unsigned numbers[3] = {0, 0, 0};
    std::size_t field = 0;
    bool digits = false;
    std::size_t at = 0;
    for (; at < report.size() && report[at] != 'M' && report[at] != 'm'; ++at) {
        const char c = report[at];
        if (c == ';' && digits && field < 2) {
            ++field;
            digits = false;
        } else if (c >= '0' && c <= '9' && numbers[field] < 100000) {
            numbers[field] = numbers[field] * 10 + static_cast<unsigned>(c - '0');
            digits = true;
        } else {
            return false;
        }
    }
    if (at + 1 != report.size() || field != 2 || !digits) return false;
    const bool release = report[at] == 'm';
    const unsigned button = numbers[0] & ~28u;
    mouse.column = static_cast<int>(numbers[1]);
    mouse.row = static_cast<int>(numbers[2]);
    if (release) {
        if (button != 0) return false;
        mouse.action = MouseAction::leftRelease;
        return true;
    }
    switch (button) {
    case 0: mouse.action = MouseAction::leftPress; return true;
    case 2: mouse.action = MouseAction::rightPress; return true;
    case 32: mouse.action = MouseAction::leftDrag; return true;
    case 34: mouse.action = MouseAction::rightDrag; return true;
    case 64: mouse.action = MouseAction::wheelUp; return true;
    case 65: mouse.action = MouseAction::wheelDown; return true;
    default: return false;
    }
}

InputEnd pumpInput(int timeoutMs) {
    if (inputQueued()) return InputEnd::keyQueued;
    if (!screenTaken()) return InputEnd::timeUp;  // curses must own the terminal before it reads keys
    std::uint64_t deadline = nowMicroseconds() + static_cast<std::uint64_t>(timeoutMs) * 1000;
    int unreadable = 0;  // readable input that curses cannot read: end of file
    for (;;) {
        if (signalWaiting()) return InputEnd::signalCame;
        const bool resized = takeResized();
        while (queueHasRoom() && takeKey(unreadable)) {
        }
        // Curses reports a resize as a key; with the queue full no key is
        // read, and the size is asked directly.
        if (resized) noticeResize();
        if (signalWaiting()) return InputEnd::signalCame;
        if (inputQueued()) return InputEnd::keyQueued;
        std::int64_t left = -1;
        if (timeoutMs >= 0) {
            std::uint64_t now = nowMicroseconds();
            if (now >= deadline) return InputEnd::timeUp;
            left = static_cast<std::int64_t>(deadline - now);
        }
        // Keys held while the screen is too small fill the queue: the rest
        // waits with the terminal until a resize makes room.
        if (!queueHasRoom()) {
            awaitWake(-1, left, true);
            continue;
        }
        const short events = awaitWake(STDIN_FILENO, left, true);
        if (hungUp(events)) return InputEnd::terminalGone;
        if ((events & POLLIN) != 0 && !takeKey(unreadable) && ++unreadable > 50) return InputEnd::terminalGone;
    }
}

}  // namespace vikoran::editor::terminal
