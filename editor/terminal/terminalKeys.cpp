#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "cp437.h"
#include "terminal.h"

namespace {

struct KeyScan {
    int key;
    std::uint8_t scan;
};

// Function keys as curses names them, and the PC's scan codes. The keypad
// names (A1 ... C3) are the same keys on terminals that send them.
const KeyScan keyScans[] = {
    {KEY_HOME, 71}, {KEY_A1, 71}, {KEY_UP, 72}, {KEY_PPAGE, 73}, {KEY_A3, 73},
    {KEY_LEFT, 75}, {KEY_B2, 76}, {KEY_RIGHT, 77}, {KEY_END, 79}, {KEY_C1, 79},
    {KEY_DOWN, 80}, {KEY_NPAGE, 81}, {KEY_C3, 81}, {KEY_IC, 82}, {KEY_DC, 83},
    {KEY_BTAB, 15}, {KEY_F(11), 133}, {KEY_F(12), 134},
};

// Codes decoded from the terminal, waiting for the editor.
std::uint8_t queue[64];
int queueHead = 0;
int queueCount = 0;

// Keys typed ahead stay with curses until the queue has room for a key's
// two codes, so none is lost.
bool queueHasRoom() {
    return queueCount + 2 <= static_cast<int>(sizeof queue);
}

void pushKey(std::uint8_t code) {
    queue[(queueHead + queueCount) % sizeof queue] = code;
    ++queueCount;
}

int functionKeyScan(unsigned key) {
    // F1 to F10 are 59 to 68; with Shift 84 to 93, with Ctrl 94 to 103.
    for (int n = 1; n <= 10; ++n) {
        if (key == static_cast<unsigned>(KEY_F(n))) return 58 + n;
        if (key == static_cast<unsigned>(KEY_F(n + 12))) return 83 + n;
        if (key == static_cast<unsigned>(KEY_F(n + 24))) return 93 + n;
    }
    for (const KeyScan &entry : keyScans) {
        if (key == static_cast<unsigned>(entry.key)) return entry.scan;
    }
    return -1;
}

int keyCodeCodes(unsigned key, std::uint8_t codes[2]) {
    if (key == static_cast<unsigned>(KEY_ENTER)) {
        codes[0] = 13;
        return 1;
    }
    if (key == static_cast<unsigned>(KEY_BACKSPACE)) {
        codes[0] = 8;
        return 1;
    }
    int scan = functionKeyScan(key);
    if (scan < 0) return 0;
    codes[0] = 0;
    codes[1] = static_cast<std::uint8_t>(scan);
    return 2;
}

int characterCodes(unsigned character, std::uint8_t codes[2]) {
    if (character == 127 || character == 8) {
        codes[0] = 8;  // Backspace, whichever of the two the terminal sends
        return 1;
    }
    if (character == 10 || character == 13) {
        codes[0] = 13;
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

// Waits until the terminal has input or the time is up. Gives up the run
// when the terminal has hung up.
void waitForInput(int timeoutMs) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, timeoutMs);
    if (ready < 0 && errno != EINTR) terminalLost();
    if (ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
        (input.revents & POLLIN) == 0) {
        terminalLost();
    }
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
    std::uint8_t codes[2];
    int count = dosKeyCodes(kind == KEY_CODE_YES, static_cast<unsigned>(value), codes);
    for (int i = 0; i < count; ++i) pushKey(codes[i]);
    return true;
}

}  // namespace

int dosKeyCodes(bool isKeyCode, unsigned value, std::uint8_t codes[2]) {
    return isKeyCode ? keyCodeCodes(value, codes) : characterCodes(value, codes);
}

bool keyQueued() {
    return queueCount > 0;
}

std::uint8_t popKey() {
    std::uint8_t code = queue[queueHead];
    queueHead = (queueHead + 1) % static_cast<int>(sizeof queue);
    --queueCount;
    return code;
}

void pumpInput(int timeoutMs) {
    showScreen(!screenTaken());  // curses must own the terminal before it reads keys
    if (!screenTaken()) return;
    std::uint64_t deadline = nowMicroseconds() + static_cast<std::uint64_t>(timeoutMs) * 1000;
    int unreadable = 0;  // readable input that curses cannot read: end of file
    for (;;) {
        checkSignals();
        while (queueHasRoom() && takeKey(unreadable)) {
        }
        if (keyQueued()) return;
        int left = -1;
        if (timeoutMs >= 0) {
            std::uint64_t now = nowMicroseconds();
            if (now >= deadline) return;
            left = static_cast<int>((deadline - now + 999) / 1000);
        }
        // Wake now and then: a signal that came just before the wait is seen.
        waitForInput(left < 0 || left > 200 ? 200 : left);
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) > 0 && queueHasRoom() && !takeKey(unreadable) && ++unreadable > 50) {
            terminalLost();
        }
    }
}
