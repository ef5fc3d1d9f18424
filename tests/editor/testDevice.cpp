/*
 * Implements the editor's device functions on a scripted input queue and a virtual clock, both
 * kept in the global testDevice. Waits and keys due later move the clock at once instead of
 * sleeping, while sounds, waits and screen copies are logged for the test. A read past the end of
 * the script, or too long a wait after it, throws ScriptEnd through the editor's code, and the run
 * helpers turn that into a RunOutcome. Further helpers read back the screen and the sound log and
 * manage files in a temporary directory. State outlives a test, so resetTestDevice must come
 * first.
 */
#include "tests/editor/testDevice.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/cp437.h"
#include "editor/editor.h"

namespace vikoran::editor {

// Static storage starts zeroed, so clockLimitUs is 0 and the first wait on an empty script would
// end the run until resetTestDevice sets the limit.
TestDevice testDevice;

namespace {

// The ull suffix keeps the product in 64 bits; 3,600,000,000 does not fit a 32-bit int.
constexpr std::uint64_t oneHourUs = 3600ull * 1000 * 1000;

void takeSnapshot() {
    if (!testDevice.recordSnapshots) return;
    // An equal version means the last copy still holds, so repeated looks for a key add no
    // duplicates.
    if (consoleScreen.version == 0 || consoleScreen.version == testDevice.snapshotVersion) return;
    testDevice.snapshots.push_back(Snapshot{testDevice.nowUs, consoleScreen});
    testDevice.snapshotVersion = consoleScreen.version;
}

bool scriptEmpty() { return testDevice.nextKey >= testDevice.script.size(); }

std::uint64_t lastKeyTime() {
    if (testDevice.nextKey == 0) return 0;
    // This is the time the entry was scheduled for, which can lie before the moment it was read.
    return testDevice.script[testDevice.nextKey - 1].availableUs;
}

// An editor that keeps waiting with no key left would run forever.
void checkIdle() {
    if (scriptEmpty() && testDevice.nowUs > lastKeyTime() + testDevice.clockLimitUs)
        throw ScriptEnd{true};
}

// The wait is logged before the idle check, so the one that ends the run is in the log too.
void advance(std::uint64_t lengthUs) {
    testDevice.waits.push_back(WaitRecord{testDevice.nowUs, lengthUs});
    testDevice.nowUs += lengthUs;
    checkIdle();
}

void logSound(SoundKind kind, unsigned hertz) {
    testDevice.sounds.push_back(SoundEvent{kind, hertz, testDevice.nowUs, consoleScreen.version});
}

RunOutcome endOfRun(RunEnd end, int status) { return RunOutcome{end, status}; }

// Turns a position from 1 into an index and clamps it to the edge: with limit 80, 1 gives 0, 81
// gives 79 and 0 gives 0.
int cellIndex(int value, int limit) {
    if (value < 1) return 0;
    if (value > limit) return limit - 1;
    return value - 1;
}

// One code point from UTF-8 text; malformed bytes count as themselves.
char32_t nextCodePoint(std::string_view text, std::size_t &at) {
    auto byte = static_cast<unsigned char>(text[at++]);
    int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    // The mask strips the length bits of the lead byte. For C3 BC, more is 1 and the mask 0x1F
    // leaves 3; the loop then gives 3 * 64 + 0x3C = 0xFC, which is ü.
    char32_t point = more == 0 ? byte : byte & (0x3F >> more);
    for (; more > 0 && at < text.size(); --more)
        point = (point << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    return point;
}

}  // namespace

// The device seam.

void deviceOpen() { testDevice.opened = true; }

namespace {

bool nextIsMouse() { return !scriptEmpty() && testDevice.script[testDevice.nextKey].isMouse; }

}  // namespace

bool deviceKeyWaiting() {
    while (nextIsMouse() && testDevice.script[testDevice.nextKey].availableUs <= testDevice.nowUs)
        ++testDevice.nextKey;  // dropped: only the page's key loop takes the mouse
    // Only the front entry is looked at, so a mouse event that is not due yet holds back the keys
    // behind it.
    return !scriptEmpty() && testDevice.script[testDevice.nextKey].availableUs <= testDevice.nowUs;
}

namespace {

const ScriptKey &takeEntry() {
    // The hook runs before the empty check, so it can still queue the key that is about to be
    // read.
    if (testDevice.beforeKeyRead != nullptr) testDevice.beforeKeyRead();
    if (scriptEmpty()) throw ScriptEnd{false};
    const ScriptKey &key = testDevice.script[testDevice.nextKey++];
    // The clock never goes back: a key due at 500 and read at 900 leaves it at 900. This jump is
    // not logged as a wait.
    if (key.availableUs > testDevice.nowUs) testDevice.nowUs = key.availableUs;
    if (!key.isMouse) ++testDevice.keysRead;
    return key;
}

}  // namespace

// Mouse events in front of the key are dropped, but each still moves the clock to its time and
// triggers the hook.
std::uint8_t deviceReadKey() {
    for (;;) {
        const ScriptKey &key = takeEntry();
        if (!key.isMouse) return key.code;
    }
}

bool deviceReadInput(std::uint8_t &code, MouseEvent &mouse) {
    const ScriptKey &key = takeEntry();
    code = key.code;
    mouse = key.mouse;
    return key.isMouse;
}

void deviceLeaveMouse() {}

void deviceToneOn(unsigned hertz) { logSound(SoundKind::toneOn, hertz); }
void deviceToneOff() { logSound(SoundKind::toneOff, 0); }
void deviceBell() { logSound(SoundKind::bell, 0); }
// Widening before the multiplication keeps long waits from wrapping at 32 bits.
void deviceWaitMs(unsigned milliseconds) { advance(std::uint64_t{milliseconds} * 1000); }
void deviceWaitMicroseconds(unsigned microseconds) { advance(microseconds); }
int deviceVideoMode() { return testDevice.videoMode; }
bool deviceScreenInView() { return true; }
void deviceShow() { takeSnapshot(); }
void deviceExit(int status) { throw DeviceExit{status}; }

// Setting up and running.

void resetTestDevice() {
    // Members are reset one by one, so a new member of TestDevice needs a line here as well.
    testDevice.script.clear();
    testDevice.nextKey = 0;
    testDevice.nowUs = 0;
    testDevice.clockLimitUs = oneHourUs;
    testDevice.waits.clear();
    testDevice.sounds.clear();
    testDevice.videoMode = colourTextMode;
    testDevice.opened = false;
    testDevice.keysRead = 0;
    testDevice.recordSnapshots = false;
    testDevice.snapshots.clear();
    testDevice.snapshotVersion = 0;
    testDevice.beforeKeyRead = nullptr;
    resetConsole();
}

void setTestVideoMode(int mode) { testDevice.videoMode = mode; }

// Entries stay in the order pushed and are not sorted by time, so an early key pushed after a late
// one waits behind it.
void pushKeysAt(std::uint64_t timeUs, std::string_view codes) {
    for (char code : codes)
        testDevice.script.push_back(ScriptKey{static_cast<std::uint8_t>(code), timeUs, false, MouseEvent{}});
}

void pushMouse(MouseAction action, int column, int row, std::uint64_t timeUs) {
    testDevice.script.push_back(ScriptKey{0, timeUs, true, MouseEvent{action, column, row}});
}

void pushKeys(std::string_view codes) { pushKeysAt(0, codes); }

// Counts script entries: an extended key is 2, a mouse event 1.
std::size_t keysLeft() { return testDevice.script.size() - testDevice.nextKey; }

// Nothing is reset here: keys left from an earlier run are read before the new ones, and the
// screen stays as the operation left it, even when it was cut short.
RunOutcome runCommand(void (*operation)(), std::string_view keys) {
    pushKeys(keys);
    try {
        operation();
    } catch (const DeviceExit &exit) {
        return endOfRun(RunEnd::exited, exit.status);
    } catch (const ScriptEnd &end) {
        return endOfRun(end.clockLimit ? RunEnd::clockLimit : RunEnd::scriptEnded, -1);
    }
    return endOfRun(RunEnd::returned, -1);
}

namespace {
// Holds the operation because the other runCommand takes a plain function pointer, which cannot
// carry it along.
bool (*answeringOperation)();
void runAnswering() { answeringOperation(); }
}  // namespace

RunOutcome runCommand(bool (*operation)(), std::string_view keys) {
    answeringOperation = operation;
    return runCommand(runAnswering, keys);
}

RunOutcome runEditorScript(std::string_view keys) {
    resetTestDevice();
    pushKeys(keys);
    return runEditorOnDevice();
}

RunOutcome runEditorOnDevice() {
    try {
        return endOfRun(RunEnd::returned, runEditor());
    } catch (const DeviceExit &exit) {
        return endOfRun(RunEnd::exited, exit.status);
    } catch (const ScriptEnd &end) {
        return endOfRun(end.clockLimit ? RunEnd::clockLimit : RunEnd::scriptEnded, -1);
    }
}

void startEditorPage() {
    resetTestDevice();
    // The script is still empty, so a key read during start-up would throw ScriptEnd straight into
    // the test.
    startUp();
    showPage();
    testDevice.nowUs = 0;
    testDevice.waits.clear();
    testDevice.sounds.clear();
}

// Reading the consoleScreen.

std::uint8_t codeAt(int column, int row) {
    return consoleScreen.cells[cellIndex(row, screenRows)][cellIndex(column, screenColumns)].code;
}

std::uint8_t attributeAt(int column, int row) {
    return consoleScreen.cells[cellIndex(row, screenRows)][cellIndex(column, screenColumns)].attribute;
}

std::string screenText(int column, int row, int length) {
    std::string text;
    // Stops at the right edge instead of wrapping: 10 characters from column 78 give 3.
    for (int at = column; at < column + length && at <= screenColumns; ++at)
        text += static_cast<char>(codeAt(at, row));
    return text;
}

std::string rowText(int row) { return rowTextOf(consoleScreen, row); }

std::string rowTextOf(const Screen &shown, int row) {
    std::string text;
    for (const Cell &cell : shown.cells[cellIndex(row, screenRows)]) text += static_cast<char>(cell.code);
    return text;
}

std::string cp437Text(std::string_view utf8) {
    std::string text;
    for (std::size_t at = 0; at < utf8.size();) {
        int code = unicodeToCp437(nextCodePoint(utf8, at));
        text += static_cast<char>(code < 0 ? '?' : code);
    }
    return text;
}

// Files.

namespace {
std::filesystem::path workDirBefore;
std::filesystem::path tempWorkDir;
}  // namespace

std::string enterTempWorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "editorTest.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    // Calls do not nest: a second one before leaveTempWorkDir would overwrite both remembered
    // paths.
    workDirBefore = std::filesystem::current_path();
    tempWorkDir = pattern;
    std::filesystem::current_path(tempWorkDir);
    return pattern;
}

void leaveTempWorkDir() {
    if (tempWorkDir.empty()) return;
    std::filesystem::current_path(workDirBefore);
    std::error_code ignored;
    // A test may have taken away the owner's rights to the directory, without which its entries
    // could not be removed.
    std::filesystem::permissions(tempWorkDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(tempWorkDir, ignored);
    tempWorkDir.clear();
}

void writeTestFile(const std::string &name, const std::string &bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readTestFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool testFileExists(const std::string &name) { return std::filesystem::exists(name); }

std::vector<std::string> filesInWorkDir() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

// The sound log.

std::size_t countSounds(SoundKind kind) {
    std::size_t count = 0;
    for (const SoundEvent &event : testDevice.sounds)
        if (event.kind == kind) ++count;
    return count;
}

std::vector<TonePiece> tonePieces() {
    std::vector<TonePiece> pieces;
    bool sounding = false;
    for (const SoundEvent &event : testDevice.sounds) {
        if (event.kind == SoundKind::bell) continue;
        // Closes the sounding piece before a new one is pushed, while back() still refers to it.
        // On at 0, off at 20000 gives length 20000; a tone never ended keeps length 0.
        if (sounding) pieces.back().lengthUs = event.timeUs - pieces.back().startUs;
        sounding = event.kind == SoundKind::toneOn;
        if (sounding) pieces.push_back(TonePiece{event.hertz, event.timeUs, 0});
    }
    return pieces;
}

}  // namespace vikoran::editor
