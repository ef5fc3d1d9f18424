// Key storm: long random key scripts run through the whole editor on the
// test device, with image files of awkward sizes to load. Before every key
// the editor's invariants are checked: the page start, the cursor, which
// operations may have changed the image (undo and redo only back to an
// image of the same run, the mouse only the pixel it points at), and that
// nothing but a save wrote to the directory. Mouse events come between the
// keys, in every state of the editor.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/cp437.h"
#include "editor/editor.h"
#include "editor/editorState.h"
#include "editor/fillGoto.h"
#include "tests/editor/testDevice.h"

using namespace vikoran;
using namespace vikoran::editor;

namespace {

constexpr std::size_t keysPerSeed = 25000;
constexpr std::uint64_t chunkSpacingUs = 100000;  // keys come in bursts, 100 ms apart
constexpr std::uint8_t slash = '/';                // never typed: every name stays in the directory

const char *const loadNames[] = {"s0", "s1", "s8191", "s8192", "s8193", "s20000"};
const std::size_t loadSizes[] = {0, 1, 8191, 8192, 8193, 20000};
// New files, an existing one to replace, and a CP437 name.
const char *const saveNames[] = {"out.rom", "s8192", ("\x81" "ber.rom")};

// ---- what the storm did, and what went wrong -----------------------------

struct StormCounts {
    unsigned pixelEdits, mouseEdits, fills, loadSteps, undoSteps, saves, runs, pageKeys, previewKeys;
};

struct Storm {
    std::uint8_t shadow[imageSize];               // the image at the last check
    std::map<std::string, std::string> files;     // disk name -> contents
    std::unordered_set<std::size_t> imagesSeen;   // hashes of the images of this run
    int watch;                                    // inotify descriptor on the directory
    StormCounts counts;
    unsigned failures;
    std::string firstFailure;
};

Storm storm;

void fail(const std::string &what) {
    if (storm.failures++ == 0)
        storm.firstFailure = what + " (after key " + std::to_string(testDevice.keysRead) + ")";
}

std::uint8_t lastCodeRead() {
    return testDevice.nextKey == 0 ? 0 : testDevice.script[testDevice.nextKey - 1].code;
}

std::string diskName() { return cp437ToUtf8(editorState.fileName); }

std::vector<std::string> modelNames() {
    std::vector<std::string> names;
    for (const auto &[name, bytes] : storm.files) names.push_back(name);
    return names;
}

// ---- the checks --------------------------------------------------------------

void checkPageAndCursor() {
    if (editorState.pageStart > imageSize - 32) fail("page start " + std::to_string(editorState.pageStart));
    if (editorState.automat) {
        ++storm.counts.previewKeys;
        return;  // the preview uses cursorX to draw
    }
    if (editorState.cursorX < 8 || editorState.cursorX > 70 || editorState.cursorX % 2 != 0 || editorState.cursorY < 10 || editorState.cursorY > 17)
        fail("cursor " + std::to_string(editorState.cursorX) + "," + std::to_string(editorState.cursorY));
    const bool onPage = cursorRow() >= 10 && cursorRow() <= 17 && cursorColumn() >= 8 && cursorColumn() <= 71;
    if (onPage) ++storm.counts.pageKeys;
    if (onPage && (cursorColumn() != editorState.cursorX || cursorRow() != editorState.cursorY)) fail("hardware cursor off the pixel");
}

bool explainedByPixelEdit(const std::vector<std::size_t> &changed) {
    const std::uint8_t code = lastCodeRead();
    if (changed.size() != 1 || (code != '+' && code != '-')) return false;
    const std::size_t address = static_cast<std::size_t>((editorState.cursorX - 8) / 2 + editorState.pageStart);
    const std::uint8_t mask = pixelMask(editorState.cursorY - 10);
    const std::size_t a = changed[0];
    const bool setNow = (editorState.imageBuffer[a] & mask) != 0;
    return a == address && (storm.shadow[a] ^ editorState.imageBuffer[a]) == mask && setNow == (code == '+');
}

// A press or a drag changes the one pixel it points at, and the cursor is there.
bool explainedByMouse(const std::vector<std::size_t> &changed) {
    if (testDevice.nextKey == 0 || !testDevice.script[testDevice.nextKey - 1].isMouse) return false;
    const MouseEvent &mouse = testDevice.script[testDevice.nextKey - 1].mouse;
    if (changed.size() != 1 || mouse.column != editorState.cursorX || mouse.row != editorState.cursorY) return false;
    if (mouse.row < 10 || mouse.row > 17 || mouse.column < 8 || mouse.column > 70 || mouse.column % 2 != 0) return false;
    const std::size_t address = static_cast<std::size_t>((mouse.column - 8) / 2 + editorState.pageStart);
    const std::size_t a = changed[0];
    return a == address && (storm.shadow[a] ^ editorState.imageBuffer[a]) == pixelMask(mouse.row - 10);
}

bool explainedByFill(const std::vector<std::size_t> &changed) {
    const std::uint8_t code = lastCodeRead();
    if (code != 'J' && code != 'j') return false;
    for (std::size_t a = editorState.fillStart; a <= editorState.fillEnd; ++a)
        if (editorState.imageBuffer[a] != editorState.fillByte) return false;
    return changed.front() >= editorState.fillStart && changed.back() <= editorState.fillEnd;
}

bool explainedByLoad(const std::vector<std::size_t> &changed) {
    const auto file = storm.files.find(diskName());
    if (file == storm.files.end()) return false;
    const std::string &bytes = file->second;
    for (std::size_t a : changed)
        if (a >= bytes.size() || editorState.imageBuffer[a] != static_cast<std::uint8_t>(bytes[a])) return false;
    return true;
}

std::size_t imageHash(const std::uint8_t *image) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char *>(image), imageSize));
}

// Undo and redo bring back an image the run had before, nothing new.
bool explainedByUndo() {
    const std::uint8_t code = lastCodeRead();
    if (code != 'U' && code != 'u' && code != 'W' && code != 'w') return false;
    return storm.imagesSeen.count(imageHash(editorState.imageBuffer)) != 0;
}

void checkImage() {
    if (std::memcmp(editorState.imageBuffer, storm.shadow, imageSize) == 0) return;
    std::vector<std::size_t> changed;
    for (std::size_t a = 0; a < imageSize; ++a)
        if (editorState.imageBuffer[a] != storm.shadow[a]) changed.push_back(a);
    if (!changed.empty()) {
        if (explainedByPixelEdit(changed)) ++storm.counts.pixelEdits;
        else if (explainedByMouse(changed)) ++storm.counts.mouseEdits;
        else if (explainedByFill(changed)) ++storm.counts.fills;
        else if (explainedByLoad(changed)) ++storm.counts.loadSteps;
        else if (explainedByUndo()) ++storm.counts.undoSteps;
        else fail(std::to_string(changed.size()) + " image bytes changed from " + std::to_string(changed.front()));
    }
    std::memcpy(storm.shadow, editorState.imageBuffer, imageSize);
    storm.imagesSeen.insert(imageHash(storm.shadow));
}

// The names that the directory's change events mention since the last check.
std::vector<std::string> changedEntries() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(storm.watch, buffer, sizeof buffer);
        if (got <= 0) return names;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if ((event->mask & IN_Q_OVERFLOW) != 0) names.push_back("(overflow)");
            else if (event->len > 0) names.push_back(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// A write to the directory must be a save that has just been confirmed: the
// file of the current name holds the image, any temporary file is gone.
void checkFiles() {
    const std::vector<std::string> touched = changedEntries();
    if (touched.empty()) return;
    const std::string target = diskName();
    const std::string temporaryStem = "." + target + ".";
    // A new file is written without a name first: the events call it by its inode, "#N".
    for (const std::string &name : touched)
        if (name != target && name.rfind(temporaryStem, 0) != 0 && name.rfind('#', 0) != 0)
            fail("unexpected write to " + name);
    const std::uint8_t code = lastCodeRead();
    if (code != 'J' && code != 'j') fail("file written without a confirmed save");
    if (!editorState.saved || editorState.modified) fail("file written but the image does not count as saved");
    const std::string image(reinterpret_cast<const char *>(editorState.imageBuffer), imageSize);
    if (readTestFile(target) != image) fail("saved file differs from the image");
    storm.files[target] = image;
    if (filesInWorkDir() != modelNames()) fail("directory holds other files than the saves made");
    ++storm.counts.saves;
}

void checkState() {
    checkPageAndCursor();
    checkImage();
    checkFiles();
    // The logs would only grow; nothing here reads them.
    testDevice.waits.clear();
    testDevice.sounds.clear();
}

// ---- the random script ---------------------------------------------------------

std::uint8_t randomCode(std::mt19937 &rng, unsigned low, unsigned high) {
    std::uniform_int_distribution<unsigned> pick(low, high);
    for (;;) {
        const auto code = static_cast<std::uint8_t>(pick(rng));
        if (code != slash) return code;
    }
}

template <typename T, std::size_t n>
const T &pickOne(std::mt19937 &rng, const T (&items)[n]) {
    return items[std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)];
}

std::string extendedKey(std::mt19937 &rng) {
    static const std::uint8_t meaningful[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 65, 70, 76, 74, 78, 27};
    const std::uint8_t scan = rng() % 2 == 0 ? pickOne(rng, meaningful) : randomCode(rng, 0, 255);
    return std::string(1, '\0') + static_cast<char>(scan);
}

// A hexadecimal answer: mostly a fitting number in either case, sometimes a
// wrong one that makes the question come again.
std::string hexAnswer(std::mt19937 &rng, unsigned low, unsigned high) {
    static const char *const wrong[] = {"", " 1", "1 ", "$10", "-1", "g", "123456789", "1f\x81"};
    if (rng() % 6 == 0) return pickOne(rng, wrong);
    const unsigned value = std::uniform_int_distribution<unsigned>(low, high)(rng);
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    const char *digits = rng() % 2 == 0 ? lower : upper;
    std::string text;
    for (unsigned v = value; v != 0; v >>= 4) text += digits[v & 15];
    if (text.empty() || rng() % 4 == 0) text += '0';
    return std::string(text.rbegin(), text.rend());
}

std::string nameKeys(const std::string &name) {
    std::string keys;
    for (int i = 0; i < 12; ++i) keys += keyDelete;
    return keys + name + keyEnter;
}

std::string yesOrNo(std::mt19937 &rng) {
    static const char *const answers[] = {"J", "j", "N", "n", "xJ", "\x1bN"};
    return pickOne(rng, answers);
}

std::string commandChunk(std::mt19937 &rng) {
    switch (rng() % 9) {
    case 0:
    case 1:
        return "L" + nameKeys(pickOne(rng, loadNames)) + "J";
    case 2: {
        // Mostly an end at or behind the start; else the end question comes again.
        const unsigned start = std::uniform_int_distribution<unsigned>(0, 0x2010)(rng);
        return "F" + hexAnswer(rng, start, start) + "\r" + hexAnswer(rng, start - start / 16, start + 0x300) +
               "\r" + hexAnswer(rng, 0, 0x120) + "\r" + yesOrNo(rng);
    }
    case 3:
        return "G" + hexAnswer(rng, 0, 0x2000) + "\r";
    case 4:
        return "S" + nameKeys(pickOne(rng, saveNames)) + yesOrNo(rng);
    case 5:
        return "Q" + yesOrNo(rng) + yesOrNo(rng);
    case 6:
        return "A";
    case 7:
        return std::string(1, keyEscape);
    default: {
        static const char *const abortAnswers[] = {"J", "j", "x"};
        return "L" + std::string(1, keyCtrlC) + pickOne(rng, abortAnswers);
    }
    }
}

std::string movementChunk(std::mt19937 &rng) {
    static const std::string_view moves[] = {"+", "-", keyUp, keyDown, keyLeft, keyRight,
                                             keyPgUp, keyPgDn, keyHome, keyEnd, "U", "w", "u", "W"};
    return std::string(pickOne(rng, moves));
}

std::string randomChunk(std::mt19937 &rng) {
    const unsigned kind = rng() % 100;
    if (kind < 25) return std::string(1, static_cast<char>(randomCode(rng, 0, 255)));
    if (kind < 37) return extendedKey(rng);
    if (kind < 72) return movementChunk(rng);
    // Line answers that end what random keys began (the first Enter ends the
    // junk typed so far): 0 fits every question, 1fff every end address.
    if (kind < 75) return std::string(1, keyEnter);
    if (kind < 78) return "\r0\r";
    if (kind < 82) return "\r1fff\r";
    return commandChunk(rng);
}

// Mostly on or near the pixels of the page, now and then anywhere.
void queueMouse(std::mt19937 &rng, std::uint64_t at) {
    static const MouseAction actions[] = {MouseAction::leftPress, MouseAction::leftDrag, MouseAction::leftDrag,
                                          MouseAction::leftRelease, MouseAction::rightPress, MouseAction::rightDrag,
                                          MouseAction::wheelUp, MouseAction::wheelDown};
    const bool near = rng() % 4 != 0;
    const int column = near ? std::uniform_int_distribution<int>(6, 73)(rng) : std::uniform_int_distribution<int>(0, 300)(rng);
    const int row = near ? std::uniform_int_distribution<int>(8, 19)(rng) : std::uniform_int_distribution<int>(0, 300)(rng);
    pushMouse(pickOne(rng, actions), column, row, at);
}

void queueStorm(std::mt19937 &rng) {
    std::size_t queued = 0;
    for (std::uint64_t at = 0; queued < keysPerSeed; at += chunkSpacingUs) {
        if (rng() % 10 == 0) {
            const unsigned events = 1 + rng() % 6;
            for (unsigned k = 0; k < events; ++k) queueMouse(rng, at);
            queued += events;
            continue;
        }
        const std::string chunk = randomChunk(rng);
        pushKeysAt(at, chunk);
        queued += chunk.size();
    }
}

// ---- running it ------------------------------------------------------------------

void createLoadFiles(std::mt19937 &rng) {
    for (std::size_t i = 0; i < std::size(loadNames); ++i) {
        std::string bytes(loadSizes[i], '\0');
        for (char &byte : bytes) byte = static_cast<char>(rng());
        writeTestFile(loadNames[i], bytes);
        storm.files[loadNames[i]] = bytes;
    }
}

// Runs the editor again and again until the script is used up: quitting
// and the field editor's abort end one run, the next starts afresh.
void runStorm() {
    for (;;) {
        std::memset(storm.shadow, 0, imageSize);  // the start-up clears the image
        storm.imagesSeen.clear();                  // and starts a new history
        storm.imagesSeen.insert(imageHash(storm.shadow));
        const RunOutcome run = runEditorOnDevice();
        checkState();
        ++storm.counts.runs;
        if (run.end == RunEnd::exited) fail("left through deviceExit");
        if (run.end == RunEnd::returned && run.status != (editorState.aborted ? 1 : 0))
            fail("exit status " + std::to_string(run.status));
        if (run.end == RunEnd::scriptEnded || run.end == RunEnd::clockLimit || keysLeft() == 0) return;
    }
}

class KeyStorm : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        enterTempWorkDir();
        storm.files.clear();
        storm.counts = {};
        storm.failures = 0;
        storm.firstFailure.clear();
        storm.watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(storm.watch, 0);
    }
    void TearDown() override {
        close(storm.watch);
        leaveTempWorkDir();
    }
};

TEST_P(KeyStorm, KeepsTheEditorsInvariants) {
    std::mt19937 rng(GetParam());
    createLoadFiles(rng);
    ASSERT_GE(inotify_add_watch(storm.watch, ".",
                                IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE),
              0);
    resetTestDevice();
    setTestVideoMode(GetParam() % 2 == 0 ? 7 : 3);  // the monochrome colours and cursor shapes too
    queueStorm(rng);
    testDevice.clockLimitUs = 10 * 1000000;
    testDevice.beforeKeyRead = checkState;
    runStorm();
    testDevice.beforeKeyRead = nullptr;

    EXPECT_EQ(storm.failures, 0u) << storm.firstFailure;
    EXPECT_GE(testDevice.keysRead, keysPerSeed / 2);
    // Every file is what the test wrote or the editor saved.
    EXPECT_EQ(filesInWorkDir(), modelNames());
    for (const auto &[name, bytes] : storm.files) EXPECT_EQ(readTestFile(name), bytes) << name;
    // The storm really reached the editing, filling, loading and saving.
    const StormCounts &c = storm.counts;
    EXPECT_GT(c.pixelEdits, 0u);
    EXPECT_GT(c.mouseEdits, 0u);
    EXPECT_GT(c.fills, 0u);
    EXPECT_GT(c.loadSteps, 0u);
    EXPECT_GT(c.undoSteps, 0u);
    EXPECT_GT(c.saves, 0u);
    EXPECT_GT(c.runs, 1u);  // quitting and the abort question ended runs on the way
    EXPECT_GT(c.previewKeys, 0u);
    std::printf("seed %u: %u keys (%u on the page, %u in the preview), %u runs, %u pixel edits, %u fills, "
                "%u mouse edits, %u load steps, %u undo steps, %u saves\n",
                GetParam(), testDevice.keysRead, c.pageKeys, c.previewKeys, c.runs, c.pixelEdits, c.fills,
                c.mouseEdits, c.loadSteps, c.undoSteps, c.saves);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeyStorm, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
