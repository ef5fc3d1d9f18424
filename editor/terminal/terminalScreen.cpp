#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/cp437.h"
#include "editor/console.h"
#include "editor/terminal/terminal.h"

namespace vikoran::editor::terminal {

namespace {

SCREEN *terminalScreen = nullptr;
bool taken = false;
bool released = false;
bool colourMode = false;        // colours shown, else the monochrome look
int terminalColours = 0;
short pairFor[256];             // colour pair of each attribute, 0 = not made yet
short nextPair = 1;
Cell shown[screenRows][screenColumns];
bool shownValid = false;        // `shown` matches the terminal
std::uint32_t shownVersion = 0;
int shownLines = -1, shownColumns = -1;
int sentCursorStyle = -1;       // last DECSCUSR sent, -1 none
bool cursorHidden = false;
char emergencyText[256];        // what emergencyRestore writes
std::size_t emergencyLength = 0;
int savedErrorStream = -1;      // the error stream while the screen is taken
bool everShown = false;
bool suspended = false;        // given back for a stop of our own
bool mouseWanted = true;       // the mouse is reported while the screen is taken
bool mouseOn = false;          // reporting switched on in the terminal

// Button presses, releases and moves with a button held, in the SGR form.
const char mouseOnText[] = "\033[?1002h\033[?1006h";
const char mouseOffText[] = "\033[?1006l\033[?1002l";

void writeRaw(const char *text, std::size_t length) {
    std::fflush(stdout);
    if (write(STDOUT_FILENO, text, length) < 0) {
        // A terminal that is gone takes no mode.
    }
}

void switchMouse(bool on) {
    if (!mouseWanted || on == mouseOn) return;
    mouseOn = on;
    if (on) writeRaw(mouseOnText, sizeof mouseOnText - 1);
    else writeRaw(mouseOffText, sizeof mouseOffText - 1);
}

const char *capability(const char *name) {
    char *text = tigetstr(const_cast<char *>(name));
    if (text == nullptr || text == reinterpret_cast<char *>(-1)) return nullptr;
    return text;
}

void addCapability(std::string &out, const char *name) {
    if (const char *text = capability(name)) out += text;
}

short pairOf(std::uint8_t attribute) {
    CellStyle style = colourStyle(attribute, terminalColours);
    int key = style.foreground * 8 + style.background;  // 0 to 127
    if (pairFor[key] == 0 && nextPair < COLOR_PAIRS) {
        init_pair(nextPair, static_cast<short>(style.foreground), static_cast<short>(style.background));
        pairFor[key] = nextPair++;
    }
    return pairFor[key];
}

void styleOf(std::uint8_t attribute, attr_t &attributes, short &pair) {
    CellStyle style = colourMode ? colourStyle(attribute, terminalColours) : monoStyle(attribute);
    attributes = A_NORMAL;
    if (style.bold) attributes |= A_BOLD;
    if (style.reverse) attributes |= A_REVERSE;
    if (style.underline) attributes |= A_UNDERLINE;
    pair = colourMode ? pairOf(attribute) : 0;
}

// A window of 24 rows shows the screen all the same: row 24 holds nothing
// of the page or its questions (only the farewell passes through it), and
// row 25, where a name field asks whether to abort, takes its place.
constexpr int fewestRows = screenRows - 1;
constexpr int droppedRow = screenRows - 1;

// The window's row (from 0) that shows the screen's row `row` (from 1);
// -1 for the row a 24-row window leaves out.
int windowRowOf(int row) {
    if (LINES >= screenRows || row < droppedRow) return row - 1;
    return row == droppedRow ? -1 : LINES - 1;
}

void drawCell(int row, int column, const Cell &cell) {
    attr_t attributes;
    short pair;
    styleOf(cell.attribute, attributes, pair);
    bool hidden = !colourMode && monoStyle(cell.attribute).hidden;
    wchar_t text[2] = {hidden ? L' ' : static_cast<wchar_t>(cp437Visible(cell.code)), 0};
    cchar_t character;
    setcchar(&character, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &character);  // ERR in the last cell, drawn anyway
}

void prepareEmergencyText() {
    std::string text;
    if (mouseWanted) text += mouseOffText;
    addCapability(text, "sgr0");
    addCapability(text, "cnorm");
    if (const char *style = capability("Ss")) text += tiparm(style, 0);
    addCapability(text, "rmkx");
    addCapability(text, "rmcup");
    emergencyLength = text.size() < sizeof emergencyText ? text.size() : 0;
    std::memcpy(emergencyText, text.data(), emergencyLength);
}

// What terminals send for these keys when the terminal description in TERM
// names other sequences (xterm's description inside tmux, for example).
const struct {
    const char *sequence;
    int key;
} usualKeys[] = {
    {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME},
    {"\033[4~", KEY_END}, {"\033[8~", KEY_END}, {"\033[F", KEY_END}, {"\033OF", KEY_END},
    {"\033[A", KEY_UP}, {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP}, {"\033OB", KEY_DOWN}, {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT},
    {"\033[2~", KEY_IC}, {"\033[3~", KEY_DC}, {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
    {"\033OP", KEY_F(1)}, {"\033OQ", KEY_F(2)}, {"\033OR", KEY_F(3)}, {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
    {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)}, {"\033[18~", KEY_F(7)}, {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
};

void defineUsualKeys() {
    for (const auto &entry : usualKeys) {
        if (key_defined(entry.sequence) == 0) define_key(entry.sequence, entry.key);
    }
    // Also with the mouse left alone: a report is swallowed, never typed.
    define_key("\033[<", mouseReportKey);
}

// While the screen is taken, nothing may write into it behind curses' back:
// the audio libraries report underruns and lost devices on the error stream.
// What is written there meanwhile is kept and shown once the screen is given back.
void muteErrorStream() {
    savedErrorStream = captureErrors();
}

void unmuteErrorStream() {
    releaseErrors(savedErrorStream);
    savedErrorStream = -1;
}

}  // namespace

bool takeScreen(bool colour) {
    if (taken) return true;
    terminalScreen = newterm(nullptr, stdout, stdin);
    if (terminalScreen == nullptr) return false;
    watchResizes();  // after curses has put its own handler in place
    taken = true;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    defineUsualKeys();
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(25);
    colourMode = colour && has_colors();
    if (colourMode) {
        start_color();
        terminalColours = COLORS;
    }
    prepareEmergencyText();
    muteErrorStream();
    switchMouse(true);
    return true;
}

namespace {

// A notice in place of a screen that does not fit. Below it stands the
// screen's row that holds the cursor, so that the questions on the way out
// (which the keys of answerKey reach) can be read and answered.
void drawTooSmall() {
    werase(stdscr);
    char size[40];
    std::snprintf(size, sizeof size, "jetzt %dx%d.", COLS, LINES);
    const std::string notice[] = {"Fenster zu klein:", cp437ToUtf8("80x24 Zeichen n\x94tig,"), size,
                                  "Q beendet (Namensfeld: Ctrl-C, Automat: ESC)."};
    const int noticeRows = static_cast<int>(sizeof notice / sizeof notice[0]);
    for (int i = 0; i < noticeRows && i < LINES; ++i) mvwaddnstr(stdscr, i, 0, notice[i].c_str(), COLS);
    const int line = LINES > noticeRows + 1 ? noticeRows + 1 : LINES - 1;
    // The cursor's cell stays inside the window: a long row is shown from further right.
    const int from = consoleScreen.cursorColumn > COLS ? consoleScreen.cursorColumn - COLS : 0;
    for (int column = from; line >= 0 && column < screenColumns && column - from < COLS; ++column)
        drawCell(line, column - from, consoleScreen.cells[consoleScreen.cursorRow - 1][column]);
    const bool hide = line < 0 || cursorLook(consoleScreen.cursorFirst, consoleScreen.cursorLast) == CursorLook::hidden;
    curs_set(hide ? 0 : 1);
    cursorHidden = hide;
    if (!hide) wmove(stdscr, line, consoleScreen.cursorColumn - 1 - from);
    wnoutrefresh(stdscr);
    doupdate();
}

void sendCursorStyle(CursorLook look) {
    if (look == CursorLook::hidden) return;
    int code = cursorStyleCode(look);
    if (code == sentCursorStyle) return;
    if (const char *style = capability("Ss")) {
        // putp goes through standard output, which curses does not flush:
        // the shape must reach the terminal with the key that changed it.
        putp(tiparm(style, code));
        std::fflush(stdout);
        sentCursorStyle = code;
    }
}

void placeCursor() {
    CursorLook look = cursorLook(consoleScreen.cursorFirst, consoleScreen.cursorLast);
    bool hide = look == CursorLook::hidden;
    if (hide != cursorHidden) {
        curs_set(hide ? 0 : 1);
        cursorHidden = hide;
    }
    sendCursorStyle(look);
    const int line = windowRowOf(consoleScreen.cursorRow);
    wmove(stdscr, line < 0 ? LINES - 1 : line, consoleScreen.cursorColumn - 1);
}

void drawScreen() {
    for (int row = 0; row < screenRows; ++row) {
        const int line = windowRowOf(row + 1);
        if (line < 0) continue;
        for (int column = 0; column < screenColumns; ++column) {
            const Cell &cell = consoleScreen.cells[row][column];
            Cell &old = shown[row][column];
            if (shownValid && old.code == cell.code && old.attribute == cell.attribute) continue;
            drawCell(line, column, cell);
            old = cell;
        }
    }
    shownValid = true;
    placeCursor();
    wnoutrefresh(stdscr);
    doupdate();
}

// The SGR sequence that shows `attribute` in the text after the end.
std::string styleText(std::uint8_t attribute) {
    std::string out;
    addCapability(out, "sgr0");
    CellStyle style = colourMode ? colourStyle(attribute, terminalColours) : monoStyle(attribute);
    if (style.bold) addCapability(out, "bold");
    if (style.reverse) addCapability(out, "rev");
    if (style.underline) addCapability(out, "smul");
    const char *foreground = capability("setaf");
    const char *background = capability("setab");
    if (colourMode && foreground != nullptr && background != nullptr) {
        out += tiparm(foreground, style.foreground);
        out += tiparm(background, style.background);
    }
    return out;
}

// The number of rows from the top down to the last one with text on it.
int lastRowToKeep() {
    for (int row = screenRows; row > 0; --row) {
        for (const Cell &cell : consoleScreen.cells[row - 1]) {
            if (cell.code != ' ' && cell.code != 0) return row;
        }
    }
    return 0;
}

// Writes the console's screen as coloured text lines into the terminal's
// normal screen, which curses' alternate screen had hidden.
void reprintScreen(int width) {
    std::string out;
    int shownWidth = width < screenColumns ? width : screenColumns;
    for (int row = 0; row < lastRowToKeep(); ++row) {
        int current = -1;
        for (int column = 0; column < shownWidth; ++column) {
            const Cell &cell = consoleScreen.cells[row][column];
            if (cell.attribute != current) {
                out += styleText(cell.attribute);
                current = cell.attribute;
            }
            bool hidden = !colourMode && monoStyle(cell.attribute).hidden;
            appendUtf8(out, hidden ? U' ' : cp437Visible(cell.code));
        }
        addCapability(out, "sgr0");
        out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int cursorStyleCode(CursorLook look) {
    return look == CursorLook::underline ? 3 : 1;
}

bool screenTaken() {
    return taken && !released;
}

void showScreen(bool force) {
    if (!screenTaken()) return;
    if (!everShown) {
        everShown = true;
        force = true;
    }
    if (LINES != shownLines || COLS != shownColumns) {
        shownLines = LINES;
        shownColumns = COLS;
        werase(stdscr);
        force = true;
    }
    if (LINES < fewestRows || COLS < screenColumns) {
        if (force || consoleScreen.version != shownVersion) drawTooSmall();
        shownVersion = consoleScreen.version;
        shownValid = false;
        return;
    }
    if (force) shownValid = false;
    if (!force && shownValid && consoleScreen.version == shownVersion) return;
    shownVersion = consoleScreen.version;
    drawScreen();
}

namespace {

void resetCursorStyle() {
    if (sentCursorStyle < 0) return;
    if (const char *style = capability("Ss")) putp(tiparm(style, 0));
    sentCursorStyle = -1;
}

// Without an alternate screen the last screen stays where curses drew it:
// the shell's prompt goes to the start of the line below its last text.
void leaveCursorBelowText() {
    const char *move = capability("cup");
    if (move == nullptr) return;
    const int below = lastRowToKeep();  // 0-based row after the last text
    const int rows = LINES;
    if (below < rows) {
        putp(tiparm(move, below, 0));
    } else {
        putp(tiparm(move, rows - 1, 0));
        putp("\r\n");
    }
}

}  // namespace

void releaseScreen(bool reprint) {
    if (!taken || released) return;
    if (suspended) {  // given back for a stop already: the terminal is the shell's now
        released = true;
        delscreen(terminalScreen);
        terminalScreen = nullptr;
        return;
    }
    const bool alternate = capability("smcup") != nullptr;
    // Without an alternate screen what curses shows stays: it must be the last screen.
    if (reprint && !alternate) showScreen(false);
    const bool fits = screenFits();
    released = true;
    switchMouse(false);
    resetCursorStyle();
    const int width = COLS;
    curs_set(1);
    endwin();
    if (reprint && !alternate && fits) leaveCursorBelowText();
    std::fflush(stdout);
    unmuteErrorStream();
    if (reprint && alternate) reprintScreen(width);
    std::fflush(stdout);
    delscreen(terminalScreen);
    terminalScreen = nullptr;
}

void suspendScreen() {
    if (!screenTaken() || suspended) return;
    suspended = true;
    switchMouse(false);
    resetCursorStyle();
    curs_set(1);
    endwin();
    std::fflush(stdout);
    unmuteErrorStream();
}

// After a stop of our own curses takes the terminal back with its next
// update; after a stop from outside the terminal modes are set again. The
// screen is drawn anew either way: someone else may have written on it.
void resumeScreen() {
    if (!screenTaken()) return;
    if (!suspended) reset_prog_mode();
    suspended = false;
    muteErrorStream();
    mouseOn = false;  // after a stop from outside the terminal may have been reset
    switchMouse(true);
    cursorHidden = false;
    curs_set(1);
    clearok(curscr, TRUE);
    showScreen(true);
}

bool screenFits() {
    return !screenTaken() || (LINES >= fewestRows && COLS >= screenColumns);
}

void ringTerminalBell() {
    if (screenTaken()) {
        beep();  // curses' bell
    } else if (write(STDOUT_FILENO, "\a", 1) < 0) {
        // Nothing to do: a bell that cannot ring is no error.
    }
}

void leaveMouseAlone() {
    mouseWanted = false;
}

bool mouseReported() {
    return mouseWanted;
}

void emergencyRestore() {
    if (!taken || released || suspended) return;
    if (write(STDOUT_FILENO, emergencyText, emergencyLength) < 0) {
        // Already on the way out.
    }
    if (savedErrorStream < 0) return;
    // A sanitizer's report or an assertion went into the kept stream.
    copyKeptErrors(savedErrorStream);
    dup2(savedErrorStream, STDERR_FILENO);
}

}  // namespace vikoran::editor::terminal
