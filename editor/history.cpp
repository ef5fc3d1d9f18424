#include "editor/history.h"

#include <cstring>
#include <initializer_list>

#include "editor/editorState.h"

namespace vikoran::editor {

namespace {

constexpr std::uint16_t repeatFlag = 0x8000;
constexpr std::size_t spanHead = 4;        // offset and length, two bytes each
constexpr std::size_t shortestRepeat = 8;  // a shorter run of one value stays literal
constexpr std::size_t longestZeroGap = 4;  // a shorter gap of unchanged bytes stays inside a literal span

// What changeBegins noted.
struct Before {
    EpromImage image;
    std::string fileName;
    bool modified;
    bool saved;
};

Before before;
EpromImage difference;  // scratch: the XOR of two images

void putWord(std::uint8_t *at, std::size_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xff);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::size_t getWord(const std::uint8_t *at) { return static_cast<std::size_t>(at[0] | at[1] << 8); }

std::size_t runOfSame(std::size_t from) {
    std::size_t end = from;
    while (end < imageSize && difference[end] == difference[from]) ++end;
    return end - from;
}

// The end of a literal span from `from`: before a long gap of zeros, a long
// run of one value, or the end of the image.
std::size_t literalEnd(std::size_t from) {
    std::size_t end = from;
    while (end < imageSize) {
        if (difference[end] == 0) {
            std::size_t gap = end;
            while (gap < imageSize && difference[gap] == 0 && gap - end < longestZeroGap) ++gap;
            if (gap == imageSize || gap - end == longestZeroGap) return end;
            end = gap;
        } else if (runOfSame(end) >= shortestRepeat) {
            return end;
        } else {
            ++end;
        }
    }
    return end;
}

// Encodes `difference` as spans into `out` (room for the worst case); the
// number of bytes used.
std::size_t encodeDifference(std::uint8_t *out) {
    std::size_t used = 0;
    for (std::size_t at = 0; at < imageSize;) {
        if (difference[at] == 0) {
            ++at;
            continue;
        }
        const std::size_t same = runOfSame(at);
        putWord(out + used, at);
        if (same >= shortestRepeat) {
            putWord(out + used + 2, same | repeatFlag);
            out[used + spanHead] = difference[at];
            used += spanHead + 1;
            at += same;
            continue;
        }
        const std::size_t end = literalEnd(at);
        putWord(out + used + 2, end - at);
        std::memcpy(out + used + spanHead, difference + at, end - at);
        used += spanHead + (end - at);
        at = end;
    }
    return used;
}

// XORs the spans into `image`: the same step undoes and redoes.
void applySpans(const Change &change, std::uint8_t *image) {
    for (std::size_t used = 0; used < change.spanBytes;) {
        const std::uint8_t *span = change.spans + used;
        const std::size_t offset = getWord(span);
        const std::size_t word = getWord(span + 2);
        const std::size_t length = word & ~std::size_t{repeatFlag};
        if ((word & repeatFlag) != 0) {
            for (std::size_t k = 0; k < length; ++k) image[offset + k] ^= span[spanHead];
            used += spanHead + 1;
        } else {
            for (std::size_t k = 0; k < length; ++k) image[offset + k] ^= span[spanHead + k];
            used += spanHead + length;
        }
    }
}

// Literal spans never hold a gap of longestZeroGap zeros and repeats are
// at least shortestRepeat long, so a span head comes at most once for
// every few bytes: twice the image is room enough.
std::uint8_t encoded[2 * imageSize];

void storeDifference(Change &change) {
    change.spanBytes = encodeDifference(encoded);
    change.spans = new std::uint8_t[change.spanBytes > 0 ? change.spanBytes : 1];
    std::memcpy(change.spans, encoded, change.spanBytes);
}

std::size_t sizeOf(const Change &change) {
    return sizeof change + change.spanBytes + change.nameBefore.capacity() + change.nameAfter.capacity();
}

void freeChange(Change *change) {
    History &h = editorState.history;
    h.bytes -= sizeOf(*change);
    delete[] change->spans;
    delete change;
}

void freeList(Change *&list) {
    while (list != nullptr) {
        Change *next = list->next;
        freeChange(list);
        list = next;
    }
}

// The oldest steps go until the history fits its limit; the newest stays.
void keepWithinLimit() {
    History &h = editorState.history;
    freeList(h.redoSteps);
    while (h.bytes > historyLimit && h.undoSteps != nullptr && h.undoSteps->next != nullptr) {
        Change *last = h.undoSteps;
        while (last->next->next != nullptr) last = last->next;
        freeChange(last->next);
        last->next = nullptr;
    }
}

int firstDifference() {
    for (std::size_t a = 0; a < imageSize; ++a)
        if (difference[a] != 0) return static_cast<int>(a);
    return -1;
}

// The difference of the open stroke's step and this change together.
void joinStroke(Change &step) {
    History &h = editorState.history;
    h.bytes -= sizeOf(step);
    applySpans(step, difference);
    delete[] step.spans;
    storeDifference(step);
    h.bytes += sizeOf(step);
}

void pushStep(ChangeKind kind, int row, int first) {
    EditorState &s = editorState;
    auto *step = new Change{s.history.undoSteps, kind, static_cast<std::uint16_t>(first < 0 ? 0 : first),
                            row, nullptr, 0, before.fileName, s.fileName, before.modified, before.saved,
                            s.modified, s.saved};
    storeDifference(*step);
    s.history.undoSteps = step;
    s.history.bytes += sizeOf(*step);
}

// Undo and redo change the image as an edit does; a Load's step brings
// back the file name and the state that went with the image.
void takeState(const Change &step, bool undo) {
    EditorState &s = editorState;
    applySpans(step, s.imageBuffer);
    if (step.kind != ChangeKind::load) {
        s.modified = true;
        s.saved = false;
        return;
    }
    s.fileName = undo ? step.nameBefore : step.nameAfter;
    s.modified = undo ? step.modifiedBefore : step.modifiedAfter;
    s.saved = undo ? step.savedBefore : step.savedAfter;
}

bool moveStep(Change *&from, Change *&to, bool undo, std::uint16_t &address, int &row) {
    strokeEnds();
    Change *step = from;
    if (step == nullptr) return false;
    from = step->next;
    step->next = to;
    to = step;
    takeState(*step, undo);
    address = step->address;
    row = step->row;
    return true;
}

}  // namespace

void clearHistory() {
    History &h = editorState.history;
    freeList(h.undoSteps);
    freeList(h.redoSteps);
    h.bytes = 0;
    h.strokeOpen = false;
    h.strokeHasStep = false;
}

void changeBegins() {
    const EditorState &s = editorState;
    std::memcpy(before.image, s.imageBuffer, imageSize);
    before.fileName = s.fileName;
    before.modified = s.modified;
    before.saved = s.saved;
}

void changeEnds(ChangeKind kind, int row) {
    History &h = editorState.history;
    for (std::size_t a = 0; a < imageSize; ++a) difference[a] = before.image[a] ^ editorState.imageBuffer[a];
    const int first = firstDifference();
    if (first < 0 && kind != ChangeKind::load) return;
    if (h.strokeOpen && h.strokeHasStep && h.undoSteps != nullptr) {
        joinStroke(*h.undoSteps);
    } else {
        pushStep(kind, row, first);
        h.strokeHasStep = h.strokeOpen;
    }
    keepWithinLimit();
}

void strokeBegins() {
    editorState.history.strokeOpen = true;
    editorState.history.strokeHasStep = false;
}

void strokeEnds() {
    editorState.history.strokeOpen = false;
    editorState.history.strokeHasStep = false;
}

void imageSaved() {
    for (Change *list : {editorState.history.undoSteps, editorState.history.redoSteps}) {
        for (Change *step = list; step != nullptr; step = step->next) {
            step->modifiedBefore = step->modifiedAfter = true;
            step->savedBefore = step->savedAfter = false;
        }
    }
}

bool undoChange(std::uint16_t &address, int &row) {
    History &h = editorState.history;
    return moveStep(h.undoSteps, h.redoSteps, true, address, row);
}

bool redoChange(std::uint16_t &address, int &row) {
    History &h = editorState.history;
    return moveStep(h.redoSteps, h.undoSteps, false, address, row);
}

}  // namespace vikoran::editor
