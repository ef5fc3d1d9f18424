#include "bild/play.h"

#include <curses.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include "bild/view.h"
#include "common/endingSignals.h"

namespace vikoran::bild {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void noteSignal(int signal) {
    if (stopSignal == 0) stopSignal = signal;
}

// Every signal that would end the program ends the band instead, and the
// program ends by it once the terminal is given back.
CaughtSignals caught;

void catchSignals() {
    stopSignal = 0;
    catchEndingSignals(noteSignal, caught);
}

void releaseSignals() { releaseEndingSignals(caught); }

long nowMs() {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// The columns the band runs through: the section up to its last lit
// column, then a window of dark ones, so that the end leaves the window
// before the start comes in again.
std::vector<std::uint8_t> bandOf(const std::uint8_t *image, int section, int window) {
    const int lit = litLength(image, section);
    const std::uint8_t *columns = image + sectionLayout[section].address;
    std::vector<std::uint8_t> band(columns, columns + lit);
    band.resize(static_cast<std::size_t>(lit + window), 0);
    return band;
}

void drawBand(const std::vector<std::uint8_t> &band, std::size_t offset, int width, bool colour) {
    if (colour) attron(COLOR_PAIR(1));
    for (int row = 0; row < 4; ++row) {
        std::wstring line;
        for (int i = 0; i < width; ++i)
            line += static_cast<wchar_t>(halfBlock(band[(offset + static_cast<std::size_t>(i)) % band.size()], row));
        mvaddnwstr(row + 1, 0, line.c_str(), width);
    }
    if (colour) attroff(COLOR_PAIR(1));
}

}  // namespace

int playSection(const std::uint8_t *image, int section, const PlayOptions &options, std::string &problem) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        problem = "play braucht ein Terminal für Ein- und Ausgabe";
        return 1;
    }
    catchSignals();
    SCREEN *screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        releaseSignals();
        problem = "das Terminal kann nicht benutzt werden (TERM prüfen)";
        return 1;
    }
    raw();  // Ctrl-C arrives as a key like any other
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    const bool colour = options.colour && has_colors();
    if (colour) {
        start_color();
        init_pair(1, COLOR_RED, COLOR_BLACK);
    }
    const std::vector<std::uint8_t> band = bandOf(image, section, options.window);
    const long period = options.speed >= 1000 ? 1 : 1000 / options.speed;
    std::size_t offset = 0;
    long next = nowMs();
    int status = 0;
    const std::string title = sectionLabel(section) + "  (Taste beendet)";
    for (;;) {
        if (COLS < 1 || LINES < 5) {
            problem = "das Terminal ist zu klein für das Laufband (mindestens 1 Spalte und 5 Zeilen)";
            status = 1;
            break;
        }
        const int width = options.window < COLS ? options.window : COLS;
        erase();
        mvaddnstr(0, 0, title.c_str(), COLS);
        drawBand(band, offset, width, colour);
        refresh();
        next += period;
        long wait = next - nowMs();
        timeout(wait > 0 ? static_cast<int>(wait) : 0);
        int key = getch();
        if (stopSignal) break;
        if (key != ERR && key != KEY_RESIZE) break;
        if (wait < -1000) next = nowMs();  // fell far behind (a stopped terminal): no burst to catch up
        offset = (offset + 1) % band.size();
    }
    endwin();
    delscreen(screen);
    releaseSignals();
    // The terminal is whole again: now the signal may end the program.
    if (const int signal = stopSignal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}

}  // namespace vikoran::bild
