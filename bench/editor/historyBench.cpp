// The cost of undo and redo: the bytes one step of each kind holds, how
// many steps the history keeps, and the time to note a change and to undo
// and redo it.
//   historyBench [REPEATS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "editor/editor.h"
#include "editor/editorState.h"
#include "editor/history.h"
#include "tests/editor/testDevice.h"

using namespace vikoran;
using namespace vikoran::editor;

namespace {

using Clock = std::chrono::steady_clock;

// The fixed seed gives the same pixels and random images on each run, so the byte counts of two
// runs can be compared.
std::mt19937 rng(1);

struct Kind {
    const char *name;
    void (*prepare)();  // the image before the change
    // Only this part lies between changeBegins and changeEnds; prepare runs before it and is
    // neither timed nor noted as a step.
    void (*change)();
};

void zeroImage() { std::fill(std::begin(editorState.imageBuffer), std::end(editorState.imageBuffer), 0); }
void randomImage() {
    for (std::uint8_t &byte : editorState.imageBuffer) byte = static_cast<std::uint8_t>(rng());
}
// Flipping a bit, rather than setting one, makes sure that the byte differs afterwards: over zeros
// it becomes 0x10.
void onePixel() { editorState.imageBuffer[rng() % imageSize] ^= 0x10; }
void fillOne() { std::fill(std::begin(editorState.imageBuffer), std::end(editorState.imageBuffer), 0xff); }
void pageOfText() {
    // Somewhat more than a third of the bytes are zero, so the change over a zeroed image is
    // broken up by bytes that stay the same.
    for (std::size_t a = 0; a < 1024; ++a) editorState.imageBuffer[a] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng());
}

const Kind kinds[] = {
    {"pixel edit", zeroImage, onePixel},
    {"Fill of the image with ff, over zeros", zeroImage, fillOne},
    {"Fill of the image with ff, over random", randomImage, fillOne},
    {"Load of 1 KB of text over zeros", zeroImage, pageOfText},
    {"Load of a random image over another", randomImage, randomImage},
};

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void measure(const Kind &kind, int repeats) {
    clearHistory();
    std::vector<double> note, back;
    std::size_t bytes = 0;
    for (int r = 0; r < repeats; ++r) {
        // With an empty history at the start of the round, history.bytes after changeEnds is the
        // cost of this one step.
        clearHistory();
        kind.prepare();
        const Clock::time_point start = Clock::now();
        changeBegins();
        kind.change();
        changeEnds(ChangeKind::fill, 0);
        note.push_back(microseconds(Clock::now() - start));
        bytes = editorState.history.bytes;
        std::uint16_t address = 0;
        int row = 0;
        const Clock::time_point undoStart = Clock::now();
        undoChange(address, row);
        redoChange(address, row);
        // The two calls are timed as a pair and halved, so the figure is their mean and not the
        // cost of either.
        back.push_back(microseconds(Clock::now() - undoStart) / 2);
    }
    std::sort(note.begin(), note.end());
    std::sort(back.begin(), back.end());
    // How many such steps the history keeps before it drops the oldest.
    clearHistory();
    std::size_t kept = 0;
    // Stops before a step of the measured size would pass the limit; the count of historyLimit /
    // 16 ends the loop even when a step adds no bytes.
    for (std::size_t k = 0; k < historyLimit / 16 && editorState.history.bytes + bytes <= historyLimit; ++k) {
        kind.prepare();
        changeBegins();
        kind.change();
        changeEnds(ChangeKind::fill, 0);
        ++kept;
    }
    std::printf("%-42s %7zu bytes  %8zu steps kept  note %7.1f us  undo/redo %7.1f us\n", kind.name, bytes, kept,
                note[note.size() / 2], back[back.size() / 2]);
}

}  // namespace

int main(int argc, char **argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 200;
    resetTestDevice();
    startUp();
    std::printf("history limit %zu bytes; medians of %d\n", historyLimit, repeats);
    for (const Kind &kind : kinds) measure(kind, repeats);
    clearHistory();
    return 0;
}
