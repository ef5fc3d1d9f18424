// The test device: runs the editor without a terminal.
//
// How a test uses it:
//
//   startEditorPage();                        // fresh device, console and editor,
//                                             // start-up done, page 0 drawn
//   RunOutcome r = runCommand(fillCommand, "0\r1f\rff\rJ");
//   EXPECT_EQ(r.end, RunEnd::scriptEnded);    // the command wanted more keys, or
//                                             // RunEnd::returned when it finished
//   EXPECT_EQ(rowText(5).substr(7, 6), "FÜLLEN"); // (CP437 bytes, see cp437Text)
//
//   RunOutcome all = runEditorScript("Q" "J"); // the whole program from start-up
//   EXPECT_EQ(all.end, RunEnd::returned);
//   EXPECT_EQ(all.status, 0);
//
// Keys are a script of DOS key codes (and mouse events, pushMouse): each byte of a string is one code, an
// extended key is 0 followed by its scan code (use the key constants below,
// e.g. std::string(keyUp) + "+"). When the editor reads a key and the script
// is empty, the device throws ScriptEnd, which ends the run cleanly. A key
// can also be scheduled for a virtual time (pushKeysAt): it is not waiting
// before that time, and reading it advances the clock to it.
//
// Time is virtual: every wait advances the clock at once and is recorded in
// testDevice.waits. The speaker and the bell are recorded with their times
// in testDevice.sounds. The video mode is settable (setTestVideoMode). With
// testDevice.recordSnapshots set, the screen is copied into
// testDevice.snapshots whenever the console has it shown (deviceShow, before
// every key look, key read and wait) and it changed since the last copy.
//
// deviceExit throws DeviceExit{status} (device.h); the run helpers catch it
// and report RunEnd::exited with the status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/console.h"
#include "editor/device.h"
#include "editor/keyCodes.h"

namespace vikoran::editor {

// Thrown when a key is read and the script holds no more keys, or when the
// script is used up and the clock has run testDevice.clockLimitUs past the
// last key (an editor that would wait forever, as the Automat does).
struct ScriptEnd {
    bool clockLimit;
};

enum class SoundKind { toneOn, toneOff, bell };

struct SoundEvent {
    SoundKind kind;
    unsigned hertz;          // toneOn only
    std::uint64_t timeUs;    // virtual time of the event
    std::uint32_t screenVersion;  // consoleScreen.version when it sounded (0: screen untouched)
};

struct WaitRecord {
    std::uint64_t startUs;
    std::uint64_t lengthUs;
};

struct Snapshot {
    std::uint64_t timeUs;
    Screen screen;
};

struct ScriptKey {
    std::uint8_t code;
    std::uint64_t availableUs;  // not waiting before this virtual time
    bool isMouse;               // a mouse event, not a key
    MouseEvent mouse;
};

struct TestDevice {
    std::vector<ScriptKey> script;      // keys still to come, in order
    std::size_t nextKey;                // index of the next key in script
    std::uint64_t nowUs;                // the virtual clock
    std::uint64_t clockLimitUs;         // idle time after the last key that ends a run
    std::vector<WaitRecord> waits;
    std::vector<SoundEvent> sounds;
    int videoMode;                      // what deviceVideoMode answers
    bool opened;                        // deviceOpen was called
    unsigned keysRead;                  // codes read since the reset
    bool recordSnapshots;
    std::vector<Snapshot> snapshots;
    std::uint32_t snapshotVersion;      // consoleScreen.version of the last snapshot
    void (*beforeKeyRead)();            // when set, called as each key is about to be read
};

extern TestDevice testDevice;

// Extended keys: 0 and the scan code.
namespace extendedKeyCodes {
inline constexpr char home[] = {char(codeExtended), char(scanHome)};
inline constexpr char up[] = {char(codeExtended), char(scanUp)};
inline constexpr char pgup[] = {char(codeExtended), char(scanPgUp)};
inline constexpr char left[] = {char(codeExtended), char(scanLeft)};
inline constexpr char right[] = {char(codeExtended), char(scanRight)};
inline constexpr char end[] = {char(codeExtended), char(scanEnd)};
inline constexpr char down[] = {char(codeExtended), char(scanDown)};
inline constexpr char pgdn[] = {char(codeExtended), char(scanPgDn)};
inline constexpr char insert[] = {char(codeExtended), char(scanInsert)};
inline constexpr char del[] = {char(codeExtended), char(scanDelete)};
inline constexpr char f7[] = {char(codeExtended), char(scanF1 + 6)};
}  // namespace extendedKeyCodes
inline constexpr std::string_view keyHome{extendedKeyCodes::home, 2};
inline constexpr std::string_view keyUp{extendedKeyCodes::up, 2};
inline constexpr std::string_view keyPgUp{extendedKeyCodes::pgup, 2};
inline constexpr std::string_view keyLeft{extendedKeyCodes::left, 2};
inline constexpr std::string_view keyRight{extendedKeyCodes::right, 2};
inline constexpr std::string_view keyEnd{extendedKeyCodes::end, 2};
inline constexpr std::string_view keyDown{extendedKeyCodes::down, 2};
inline constexpr std::string_view keyPgDn{extendedKeyCodes::pgdn, 2};
inline constexpr std::string_view keyInsert{extendedKeyCodes::insert, 2};
inline constexpr std::string_view keyDelete{extendedKeyCodes::del, 2};
inline constexpr std::string_view keyF7{extendedKeyCodes::f7, 2};
inline constexpr char keyEnter = codeEnter;
inline constexpr char keyEscape = codeEscape;
inline constexpr char keyBackspace = codeBackspace;
inline constexpr char keyCtrlC = codeCtrlC;

// Empties the script and the logs, sets the clock to 0, video mode 3, no
// snapshots, no key hook, clock limit one virtual hour; resets the console too.
void resetTestDevice();
void setTestVideoMode(int mode);

void pushKeys(std::string_view codes);                    // available at once
void pushKeysAt(std::uint64_t timeUs, std::string_view codes);
std::size_t keysLeft();
// A mouse event in the script, after the keys queued so far; only the page's
// key loop takes it (deviceReadInput), every other key read drops it.
void pushMouse(MouseAction action, int column, int row, std::uint64_t timeUs = 0);

// Running the editor under a script.
enum class RunEnd { returned, exited, scriptEnded, clockLimit };
struct RunOutcome {
    RunEnd end;
    int status;   // runEditor's result, or the deviceExit status; else -1
};

// Resets device and console, queues the keys, runs the whole program.
RunOutcome runEditorScript(std::string_view keys);
// Runs the whole program on the device as it is set up (video mode, keys).
RunOutcome runEditorOnDevice();
// Resets device and console, runs the start-up and draws page 0 as the page
// loop does, and resets the clock and the logs so a test sees only what follows.
void startEditorPage();
// Queues the keys and runs one operation on the state as it is.
RunOutcome runCommand(void (*operation)(), std::string_view keys);
// The same for an operation with an answer, which is not looked at.
RunOutcome runCommand(bool (*operation)(), std::string_view keys);

// Reading the screen; columns and rows from 1.
std::uint8_t codeAt(int column, int row);
std::uint8_t attributeAt(int column, int row);
std::string screenText(int column, int row, int length);   // CP437 codes
std::string rowText(int row);                              // all 80 codes
std::string rowTextOf(const Screen &shown, int row);
// The CP437 form of a UTF-8 literal, to compare with the screen's codes.
std::string cp437Text(std::string_view utf8);

// A fresh empty directory as the working directory, for tests that load and
// save; leaveTempWorkDir goes back and removes it with everything in it.
std::string enterTempWorkDir();
void leaveTempWorkDir();
void writeTestFile(const std::string &name, const std::string &bytes);
std::string readTestFile(const std::string &name);   // empty when missing
bool testFileExists(const std::string &name);
std::vector<std::string> filesInWorkDir();            // sorted names

// Sound log helpers.
std::size_t countSounds(SoundKind kind);
// The tones as (hertz, length in microseconds) pairs, from each toneOn to the
// next toneOn or toneOff; a toneOn that changes the frequency ends the last.
struct TonePiece {
    unsigned hertz;
    std::uint64_t startUs;
    std::uint64_t lengthUs;
};
std::vector<TonePiece> tonePieces();

}  // namespace vikoran::editor
