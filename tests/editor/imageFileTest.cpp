// Loading and saving image files on the test device, in a fresh directory
// per test: the prompts, progress and result lines, the state afterwards,
// and what is on disk, also when the disk refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editorState.h"
#include "editor/imageFile.h"
#include "tests/common/fileConditions.h"
#include "tests/editor/testDevice.h"

using namespace vikoran;
using namespace vikoran::editor;

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t oldByte = 0xaa;  // what the image holds before a load
constexpr std::uint8_t normalAttribute = 0x4F;

// i * 7 alone would repeat every 256 bytes; adding i / 256 makes the blocks differ, so data moved
// by a whole block is noticed: byte 0 is 1 and byte 256 is 2. A shorter pattern is always the
// beginning of a longer one.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256 + 1);
    return bytes;
}

// A failed write is not reported: on a full disk the file just ends early, which the test with the
// filler makes use of.
void writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, so comparing with a pattern also checks that
// the file is there.
std::vector<std::uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> imageBytes() { return std::vector<std::uint8_t>(editorState.imageBuffer, editorState.imageBuffer + imageSize); }

// A row's text padded to the full width, as the screen holds it.
std::string fullRow(const std::string &text) { return text + std::string(80 - text.size(), ' '); }

// The keys that replace the name in the field: delete the old one, type the new one.
std::string nameKeys(const std::string &name, char ending = keyEnter) {
    std::string keys;
    // The field is twelve columns wide, so twelve deletes clear whatever name it holds.
    for (int i = 0; i < 12; ++i) keys += keyDelete;
    return keys + name + ending;
}

std::string loadAnnouncement(const std::string &name) {
    return "       <<   EPROM-Inhalt von \"" + name + "\" lesen...";
}

std::string saveAnnouncement(const std::string &name) {
    return "       <<   EPROM-Inhalt auf \"" + name + "\" schreiben, Moment bitte...";
}

// Puts text over a row's text from a column on, as later output does.
std::string overlay(std::string row, int column, const std::string &text) {
    // Columns count from 1, and the row is padded first so that the position exists. The text must
    // end within column 80, or the row grows. Example: "$0000" at column 1 covers five of the
    // blanks before the announcement and leaves the rest.
    row = fullRow(row);
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row;
}

std::vector<std::string> directoryEntries() {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted. Hidden files are among
    // them, which is how a leftover of a save is found.
    std::sort(names.begin(), names.end());
    return names;
}

class ImageFiles : public ::testing::Test {
protected:
    // mkdtemp writes the final name into the string it is given, so dir is taken from it
    // afterwards. The image is filled last, after startEditorPage has set it up, so that bytes a
    // load does not reach can be told from loaded ones.
    void SetUp() override {
        home = fs::current_path();
        std::string pathTemplate = (fs::temp_directory_path() / "imageFilesXXXXXX").string();
        ASSERT_NE(mkdtemp(pathTemplate.data()), nullptr);
        dir = pathTemplate;
        fs::current_path(dir);
        startEditorPage();
        std::memset(editorState.imageBuffer, oldByte, imageSize);
    }

    void TearDown() override {
        // The folder has to be left before it is removed. Errors while removing it are ignored, so
        // they do not turn into a failure of the test.
        fs::current_path(home);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // J confirms the question after the name. An empty second argument stops the run at that
    // question; further keys after the J are already waiting when the load starts.
    RunOutcome load(const std::string &name, const std::string &more = "J") {
        return runCommand(loadImage, nameKeys(name) + more);
    }
    RunOutcome save(const std::string &name, const std::string &more = "J") {
        return runCommand(saveImage, nameKeys(name) + more);
    }

    fs::path home;
    fs::path dir;
};

// ---- loading -----------------------------------------------------------------

struct LoadCase {
    const char *name;
    std::size_t size;
    const char *count;       // the completion line's last address
    bool readError;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LoadCase &c, std::ostream *os) { *os << c.name; }

class Loads : public ImageFiles, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Loads, ReplaceTheImageFromTheStartAndReport) {
    const LoadCase &c = GetParam();
    const std::vector<std::uint8_t> file = pattern(c.size);
    writeFile("img.rom", file);
    // Both flags are set and the page is moved, so that the load has to reset all three.
    editorState.modified = true;
    editorState.saved = true;
    editorState.pageStart = 0x100;
    ASSERT_EQ(load("img.rom").end, RunEnd::returned) << c.name;

    const std::vector<std::uint8_t> image = imageBytes();
    // A short file leaves the rest of the image as it was, and a long one is cut at the end of the
    // image.
    for (std::size_t a = 0; a < imageSize; ++a)
        ASSERT_EQ(image[a], a < file.size() ? file[a] : oldByte) << c.name << " at " << a;
    // The line gives the address of the last byte read, not their number: 100 bytes show 0063,
    // which is 99. One byte and an empty file both show 0000; the read error tells them apart.
    const std::string completion = std::string("         $") + c.count + " Bytes eingelesen...";
    if (c.readError) {
        // The error stands behind the progress; the completion line goes on the next row.
        EXPECT_EQ(rowText(5), overlay(loadAnnouncement("img.rom"), 1, "$0000Fehler READ")) << c.name;
        EXPECT_EQ(rowText(6), fullRow(completion)) << c.name;
    } else {
        EXPECT_EQ(rowText(5), fullRow(completion)) << c.name;
    }
    EXPECT_EQ(editorState.pageStart, 0) << c.name;
    EXPECT_FALSE(editorState.modified) << c.name;
    EXPECT_FALSE(editorState.saved) << c.name;
    EXPECT_FALSE(editorState.quitFlag) << c.name;
    EXPECT_EQ(attributeAt(1, 5), normalAttribute) << c.name;
}

// The sizes stand around the edges: empty, one byte, one more than a block of 256, one less than
// the image, exactly the image and more than the image. 9000 bytes report 1fff, as 8192 do.
INSTANTIATE_TEST_SUITE_P(Sizes, Loads,
                         ::testing::Values(LoadCase{"whole image", 8192, "1fff", false},
                                           LoadCase{"100 bytes", 100, "0063", false},
                                           LoadCase{"one byte", 1, "0000", false},
                                           LoadCase{"257 bytes", 257, "0100", false},
                                           LoadCase{"8191 bytes", 8191, "1ffe", false},
                                           LoadCase{"longer file", 9000, "1fff", false},
                                           LoadCase{"empty file", 0, "0000", true}));

TEST_F(ImageFiles, LoadPromptAndFieldStandOnRowFive) {
    ASSERT_EQ(runCommand(loadImage, "").end, RunEnd::scriptEnded);
    EXPECT_EQ(screenText(1, 5, 42), "         Filename zum LESEN ? ZEKROxx.ROM ");
    // The prompt takes 30 columns, so the field begins at column 31 and, being twelve wide, ends
    // at 42. Both ends are checked for its colour.
    EXPECT_EQ(cursorColumn(), 31);
    EXPECT_EQ(attributeAt(31, 5), 0x1E);
    EXPECT_EQ(attributeAt(42, 5), 0x1E);
}

TEST_F(ImageFiles, LoadConfirmationNamesTheFile) {
    ASSERT_EQ(load("img.rom", "").end, RunEnd::scriptEnded);
    EXPECT_EQ(rowText(5), fullRow("       FILE EINLESEN VON img.rom :  Sicher (J/N) ? "));
}

TEST_F(ImageFiles, ReadOnlyFileLoads) {
    writeFile("ro.rom", pattern(8192));
    ASSERT_EQ(chmod("ro.rom", 0444), 0);
    ASSERT_EQ(load("ro.rom").end, RunEnd::returned);
    EXPECT_EQ(imageBytes(), pattern(8192));
}

TEST_F(ImageFiles, NamesInCodePage437AreUtf8OnDisk) {
    // The literal is split after bc because a hex escape goes on as long as hex digits follow, and
    // b and e are such digits. The key typed for the same letter is the single byte 81 of code
    // page 437.
    writeFile("\xc3\xbc" "ber.rom", pattern(8192));  // "über.rom"
    ASSERT_EQ(load("\x81" "ber.rom").end, RunEnd::returned);
    EXPECT_EQ(imageBytes(), pattern(8192));
    // The image still holds the pattern just loaded, so the file saved under the second name must
    // contain it.
    ASSERT_EQ(save("\x94l.rom").end, RunEnd::returned);  // "öl.rom"
    EXPECT_EQ(readFile("\xc3\xb6l.rom"), pattern(8192));
}

// Also used for the saves that cannot create their file; just these look at reason, the text of
// the system's error.
struct MissingCase {
    const char *name;
    const char *fileName;
    std::string reason = "";  // of a failed save
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MissingCase &c, std::ostream *os) { *os << c.name; }

class MissingFiles : public ImageFiles, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingFiles, AreNotFoundAndChangeOnlyThePageStart) {
    const MissingCase &c = GetParam();
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // Opening a FIFO for reading waits for a writer by default, and none comes here, so a load
    // that opened it that way would hang. /dev/zero, on the other hand, would deliver bytes
    // without end.
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    editorState.modified = true;
    editorState.saved = true;
    editorState.pageStart = 0x100;
    // The flag is set because a load that was confirmed clears it even if the file is not found.
    // pageStart goes back to 0 as well, while the image, modified and saved stay.
    editorState.quitFlag = true;
    ASSERT_EQ(load(c.fileName).end, RunEnd::returned) << c.name;
    EXPECT_EQ(rowText(5), fullRow(loadAnnouncement(c.fileName) + "> File nicht gefunden <")) << c.name;
    EXPECT_EQ(countSounds(SoundKind::bell), 1u) << c.name;
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 6);
    for (std::size_t a = 0; a < imageSize; ++a) ASSERT_EQ(editorState.imageBuffer[a], oldByte) << c.name;
    EXPECT_EQ(editorState.pageStart, 0) << c.name;
    EXPECT_TRUE(editorState.modified) << c.name;
    EXPECT_TRUE(editorState.saved) << c.name;
    EXPECT_FALSE(editorState.quitFlag) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, MissingFiles,
                         ::testing::Values(MissingCase{"no such file", "none.rom"},
                                           MissingCase{"directory", "sub"},
                                           MissingCase{"FIFO without writer", "fifo"},
                                           MissingCase{"device", "/dev/zero"},
                                           MissingCase{"inside a missing directory", "no/x.rom"}));

struct GiveUpCase {
    const char *name;
    std::string keys;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GiveUpCase &c, std::ostream *os) { *os << c.name; }

class GivenUpLoads : public ImageFiles, public ::testing::WithParamInterface<GiveUpCase> {};

// Given up before the load begins, nothing is touched: pageStart and quitFlag keep their values
// here, unlike with a confirmed load of a file that is not found.
TEST_P(GivenUpLoads, ChangeNothing) {
    const GiveUpCase &c = GetParam();
    writeFile("img.rom", pattern(8192));
    editorState.modified = true;
    editorState.pageStart = 0x100;
    editorState.quitFlag = true;
    ASSERT_EQ(runCommand(loadImage, c.keys).end, RunEnd::returned) << c.name;
    EXPECT_EQ(editorState.imageBuffer[0], oldByte) << c.name;
    EXPECT_EQ(editorState.pageStart, 0x100) << c.name;
    EXPECT_TRUE(editorState.modified) << c.name;
    EXPECT_TRUE(editorState.quitFlag) << c.name;
    EXPECT_EQ(rowText(5), std::string(80, ' ')) << c.name;
}

// With an empty name the field ends the command itself, by Enter or by ESC, so no key for the
// question follows.
INSTANTIATE_TEST_SUITE_P(Answers, GivenUpLoads,
                         ::testing::Values(GiveUpCase{"empty name", nameKeys("")},
                                           GiveUpCase{"N at the question", nameKeys("img.rom") + "N"},
                                           GiveUpCase{"empty name with ESC", nameKeys("", keyEscape)}));

TEST_F(ImageFiles, EscInTheNameFieldKeepsTheEditedName) {
    writeFile("img.rom", pattern(8192));
    // ESC ends the field just as Enter does; it neither brings back the old name nor gives up the
    // load, and the J after it answers the question.
    ASSERT_EQ(runCommand(loadImage, nameKeys("img.rom", keyEscape) + "J").end, RunEnd::returned);
    EXPECT_EQ(editorState.fileName, "img.rom");
    EXPECT_EQ(imageBytes(), pattern(8192));
}

// ---- pausing and aborting a load --------------------------------------------

struct KeyCase {
    const char *name;
    std::string keys;
    bool quit;
    std::uint8_t lastKey;
    // How many bytes checkAbort takes from the keys of the case and the z that follows them.
    std::size_t used;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class AbortKeys : public ImageFiles, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AbortKeys, PauseOrAbort) {
    const KeyCase &c = GetParam();
    editorState.lastKey = 99;
    // Set to the opposite of what is expected, so the call has to write the flag in both
    // directions.
    editorState.loadAborted = !c.quit;
    ASSERT_EQ(runCommand(checkAbort, c.keys + "z").end, RunEnd::returned) << c.name;
    EXPECT_EQ(editorState.loadAborted, c.quit) << c.name;
    EXPECT_EQ(editorState.lastKey, c.lastKey) << c.name;
    // The z counts as one more key. For "x" nothing is left: x starts the pause and z ends it, so
    // 1 + 1 - 0 gives 2 and lastKey is z.
    EXPECT_EQ(c.keys.size() + 1 - keysLeft(), c.used) << c.name;
}

// An extended key arrives as two bytes, 0 and a code. The 0 starts the pause and the code, 77 for
// keyRight, ends it, so the z stays unread; a code of 27 is taken for ESC and aborts. The string
// with the zero byte needs its length given, or it would be empty.
INSTANTIATE_TEST_SUITE_P(
    Keys, AbortKeys,
    ::testing::Values(KeyCase{"ESC aborts", "\x1b", true, 27, 1},
                      KeyCase{"a key pauses until the next", "x", false, 'z', 2},
                      KeyCase{"ESC as the next key aborts", "x\x1b", true, 27, 2},
                      KeyCase{"an extended key is its own next key", std::string(keyRight), false, 77, 2},
                      KeyCase{"extended 27 aborts", std::string("\0\x1b", 2), true, 27, 2}));

TEST_F(ImageFiles, CheckAbortWithoutKeyChangesNothing) {
    editorState.lastKey = 99;
    // With no key waiting, the call returns at once and does not even reset a flag that is already
    // true.
    editorState.loadAborted = true;
    ASSERT_EQ(runCommand(checkAbort, "").end, RunEnd::returned);
    EXPECT_TRUE(editorState.loadAborted);
    EXPECT_EQ(editorState.lastKey, 99);
}

TEST_F(ImageFiles, KeyDuringTheLoadPausesItAndShowsTheProgress) {
    writeFile("img.rom", pattern(8192));
    testDevice.recordSnapshots = true;
    // x is already waiting when the load starts and pauses it; y lets it go on. Neither key may
    // cost a byte of the image.
    ASSERT_EQ(load("img.rom", "Jxy").end, RunEnd::returned);
    EXPECT_EQ(imageBytes(), pattern(8192));
    EXPECT_FALSE(editorState.quitFlag);
    // While paused, the progress stands over the first columns of the announcement.
    bool paused = false;
    for (const Snapshot &s : testDevice.snapshots)
        if (rowTextOf(s.screen, 5) == overlay(loadAnnouncement("img.rom"), 1, "$0000")) paused = true;
    EXPECT_TRUE(paused);
}

TEST_F(ImageFiles, EscAbortsTheLoadAfterTheBytesReadSoFar) {
    writeFile("img.rom", pattern(8192));
    // ESC is waiting from the start, so the load stops after one byte: the image changes at
    // address 0 alone, and the line reports 0000 as the last address.
    ASSERT_EQ(load("img.rom", "J\x1b").end, RunEnd::returned);
    EXPECT_EQ(editorState.imageBuffer[0], pattern(1)[0]);
    EXPECT_EQ(editorState.imageBuffer[1], oldByte);
    EXPECT_EQ(rowText(5), fullRow("         $0000 Bytes eingelesen..."));
    EXPECT_TRUE(editorState.loadAborted);
    EXPECT_FALSE(editorState.quitFlag);  // an aborted load never ends the editor
    EXPECT_FALSE(editorState.modified);
    EXPECT_FALSE(editorState.saved);
    EXPECT_EQ(editorState.lastKey, 27);
}

// ---- saving ------------------------------------------------------------------

TEST_F(ImageFiles, SaveWritesTheWholeImageAndReports) {
    const std::vector<std::uint8_t> image = pattern(8192);
    std::copy(image.begin(), image.end(), editorState.imageBuffer);
    editorState.modified = true;
    editorState.pageStart = 0x100;
    // A save that goes through clears the flag, so the question about saving on the way out does
    // not end the editor.
    editorState.quitFlag = true;
    ASSERT_EQ(save("out.rom").end, RunEnd::returned);
    EXPECT_EQ(readFile("out.rom"), image);
    EXPECT_EQ(rowText(5), fullRow("         $1fff Bytes geschrieben..."));
    EXPECT_TRUE(editorState.saved);
    EXPECT_FALSE(editorState.modified);
    EXPECT_EQ(editorState.pageStart, 0);
    EXPECT_FALSE(editorState.quitFlag);
    // One entry in the folder: a file used on the way to the finished one must be gone.
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"out.rom"});
}

TEST_F(ImageFiles, SavePromptAndConfirmation) {
    ASSERT_EQ(runCommand(saveImage, "").end, RunEnd::scriptEnded);
    EXPECT_EQ(screenText(1, 5, 46), "         Filename zum SCHREIBEN ? ZEKROxx.ROM ");
    EXPECT_EQ(cursorColumn(), 35);
    // Without the J the run stops at the question, which has taken the place of the prompt on row
    // 5.
    ASSERT_EQ(runCommand(saveImage, nameKeys("out.rom")).end, RunEnd::scriptEnded);
    EXPECT_EQ(rowText(5), fullRow("       Schreiben auf out.rom :  Sicher (J/N) ? "));
}

TEST_F(ImageFiles, SaveReplacesAnExistingFileAndKeepsItsPermissions) {
    writeFile("old.rom", pattern(100));
    // 0640 differs from the 0644 that a new file gets with the common mask of 022, so the mode
    // must come from the old file.
    ASSERT_EQ(chmod("old.rom", 0640), 0);
    ASSERT_EQ(save("old.rom").end, RunEnd::returned);
    EXPECT_EQ(readFile("old.rom"), imageBytes());
    struct stat info {};
    ASSERT_EQ(stat("old.rom", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"old.rom"});
}

TEST_F(ImageFiles, NewFileGetsTheUsualPermissions) {
    const mode_t old = umask(022);
    const RunOutcome run = save("new.rom");
    // The old mask is put back before the first ASSERT, since a failing one leaves the test and
    // would keep 022 for those that follow.
    umask(old);
    ASSERT_EQ(run.end, RunEnd::returned);
    struct stat info {};
    ASSERT_EQ(stat("new.rom", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(ImageFiles, SaveThroughALinkWritesTheFileItPointsTo) {
    writeFile("real.rom", pattern(10));
    // The target is given relative to the folder of the link. Replacing link.rom itself would turn
    // the link into a file and leave real.rom with its old ten bytes.
    fs::create_symlink("real.rom", "link.rom");
    ASSERT_EQ(save("link.rom").end, RunEnd::returned);
    EXPECT_TRUE(fs::is_symlink("link.rom"));
    EXPECT_EQ(readFile("real.rom"), imageBytes());
    EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"link.rom", "real.rom"}));
}

// ---- a save keeps what the file is ---------------------------------------------

struct stat statOf(const char *path) {
    // Filled with zeros, so after a failed stat the caller compares zeros instead of garbage.
    struct stat info {};
    EXPECT_EQ(stat(path, &info), 0) << path;
    return info;
}

// A failed save gives its reason on row 6, so this row has to be blank. It is checked first, and
// the failure message then shows the reason.
void expectSaved(const char *name) {
    EXPECT_EQ(rowText(6), std::string(80, ' ')) << name;
    EXPECT_EQ(rowText(5), fullRow("         $1fff Bytes geschrieben...")) << name;
    EXPECT_TRUE(editorState.saved) << name;
}

TEST_F(ImageFiles, SaveKeepsAHardLinkTogether) {
    writeFile("a.rom", pattern(300));
    ASSERT_EQ(link("a.rom", "b.rom"), 0);
    // The same inode and two links afterwards mean that the file was written in place. A new file
    // renamed over a.rom would have its own inode, and b.rom would keep the old 300 bytes.
    const ino_t inode = statOf("a.rom").st_ino;
    ASSERT_EQ(save("a.rom").end, RunEnd::returned);
    expectSaved("hard link");
    EXPECT_EQ(readFile("b.rom"), imageBytes());
    EXPECT_EQ(statOf("a.rom").st_ino, inode);
    EXPECT_EQ(statOf("b.rom").st_nlink, 2u);
    EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"a.rom", "b.rom"}));
}

TEST_F(ImageFiles, SaveWritesAWritableFileInAFolderThatIsNot) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to act as another user";
    // mkdtemp makes the folder for its owner alone; the other user has to be able to pass through
    // it to reach ro.
    ASSERT_EQ(chmod(".", 0755), 0);
    ASSERT_EQ(mkdir("ro", 0555), 0);
    writeFile("ro/a.rom", pattern(300));
    // The file belongs to the other user, who may write it but may not create anything beside it
    // in ro. That leaves writing in place as the one way to save.
    ASSERT_EQ(chown("ro/a.rom", otherUser, otherUser), 0);
    RunOutcome run{};
    {
        OtherUser other;  // root could write into any folder
        ASSERT_TRUE(other.active);
        run = save("ro/a.rom");
    }
    ASSERT_EQ(run.end, RunEnd::returned);
    expectSaved("read-only folder");
    EXPECT_EQ(readFile("ro/a.rom"), imageBytes());
}

TEST_F(ImageFiles, SaveKeepsTheOwnerGroupAndEveryModeBitOfAnotherUsersFile) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to give a file to another user";
    writeFile("theirs.rom", pattern(300));
    ASSERT_EQ(chown("theirs.rom", otherUser, otherUser), 0);
    // After the chown, because changing the owner can clear the set-user-ID and set-group-ID bits,
    // which are the 6 in 06754.
    ASSERT_EQ(chmod("theirs.rom", 06754), 0);
    ASSERT_EQ(save("theirs.rom").end, RunEnd::returned);
    expectSaved("another user's file");
    const struct stat info = statOf("theirs.rom");
    EXPECT_EQ(info.st_uid, otherUser);
    EXPECT_EQ(info.st_gid, otherUser);
    EXPECT_EQ(info.st_mode & 07777, 06754u);
    EXPECT_EQ(readFile("theirs.rom"), imageBytes());
}

// In a sticky folder only a file's owner may rename over it.
TEST_F(ImageFiles, SaveInAStickyFolderWritesAnotherUsersWritableFile) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(chmod(".", 0755), 0);
    ASSERT_EQ(mkdir("st", 0755), 0);
    // The mode given to mkdir is reduced by the umask, so the sticky bit and the write permission
    // for everyone are set with a separate chmod.
    ASSERT_EQ(chmod("st", 01777), 0);
    writeFile("st/s.rom", pattern(300));
    ASSERT_EQ(chmod("st/s.rom", 0666), 0);
    RunOutcome run{};
    {
        OtherUser other;
        ASSERT_TRUE(other.active);
        run = save("st/s.rom");
    }
    ASSERT_EQ(run.end, RunEnd::returned);
    expectSaved("sticky folder");
    // Still owned by root: the other user could create a file in st but not rename it over this
    // one, so the old file was written in place. The single entry counted below shows that no new
    // file stayed behind.
    EXPECT_EQ(statOf("st/s.rom").st_uid, 0u);
    EXPECT_EQ(readFile("st/s.rom"), imageBytes());
    EXPECT_EQ(std::distance(fs::directory_iterator("st"), fs::directory_iterator{}), 1);
}

TEST_F(ImageFiles, SaveThroughALinkCreatesAMissingTarget) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // The link points to a file that does not exist yet. The save has to create it in sub, under
    // the name the link gives, and keep the link.
    fs::create_symlink("sub/new.rom", "link.rom");
    ASSERT_EQ(save("link.rom").end, RunEnd::returned);
    expectSaved("dangling link");
    EXPECT_TRUE(fs::is_symlink("link.rom"));
    EXPECT_EQ(readFile("sub/new.rom"), imageBytes());
}

// The foreign names come close to that of the editor's own new file: other endings, another
// image's name in the same form, or no dot in front. Just the name built from a.rom itself may be
// removed, and the others must keep their contents too.
TEST_F(ImageFiles, SaveRemovesItsOwnStaleNewFileAndNoForeignOne) {
    const std::vector<std::string> foreign = {".a.rom.4194303-0.tmp", ".notes.2024-12.tmp", ".other.rom.vikoran-neu-0",
                                              ".thesis.tex.31999-0.tmp", "a.rom.4194303-0.tmp"};
    for (const std::string &name : foreign) writeFile(name, pattern(10));
    writeFile(".a.rom.vikoran-neu-0", pattern(10));  // left by a killed save of a.rom
    ASSERT_EQ(save("a.rom").end, RunEnd::returned);
    expectSaved("stale files");
    std::vector<std::string> expected = foreign;
    expected.push_back("a.rom");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(directoryEntries(), expected);
    for (const std::string &name : foreign) EXPECT_EQ(readFile(name), pattern(10)) << name;
}

// A small file system that is full: the save fails, says why, and the old
// file is as it was, whether it is replaced or written in place (another
// user's file, for which room is asked first).
TEST_F(ImageFiles, SaveOnAFullDiskSaysSoAndKeepsTheOldFile) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    ASSERT_EQ(mkdir("sm", 0755), 0);
    if (mount("tmpfs", "sm", "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
    // The destructor also runs when an ASSERT leaves the test early, so the file system is gone
    // before TearDown removes the folder. MNT_DETACH takes it out of the tree even if something
    // still uses it.
    struct Unmount {
        ~Unmount() { umount2("sm", MNT_DETACH); }
    } unmount;
    writeFile("sm/old.rom", pattern(300));
    writeFile("sm/filler", std::vector<std::uint8_t>(128 * 1024, 1));  // cut short where the disk ends
    // The second round works on the file of the first, so the first must leave its 300 bytes as
    // they were. The chown then makes it another user's file, which is written in place instead of
    // being replaced.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "by rename");
        if (inPlace) {
            ASSERT_EQ(chown("sm/old.rom", otherUser, otherUser), 0);
        }
        editorState.modified = true;
        editorState.saved = false;
        ASSERT_EQ(save("sm/old.rom").end, RunEnd::returned);
        // Seventeen characters are the last progress, $1f00, and the error behind it; the rest of
        // the row still shows the announcement. All blocks have been counted when the write fails.
        EXPECT_EQ(rowText(5).substr(0, 17), "$1f00Fehler WRITE");
        EXPECT_EQ(rowText(6), fullRow("         Nichts geschrieben: No space left on device"));
        EXPECT_EQ(readFile("sm/old.rom"), pattern(300));
        // old.rom and filler; the unfinished new file must not remain, for it would go on taking
        // room on the full disk.
        EXPECT_EQ(std::distance(fs::directory_iterator("sm"), fs::directory_iterator{}), 2);
        EXPECT_TRUE(editorState.modified);
        EXPECT_FALSE(editorState.saved);
    }
}

// ext2 grants no room ahead (no fallocate): a hard-linked file, rewritten
// in place, keeps every old byte when the disk is full.
TEST_F(ImageFiles, SaveOnAFullDiskWithoutFallocateKeepsAHardLinkedFile) {
    Ext2Disk disk((dir / "e2").string());
    if (!disk.active) GTEST_SKIP() << "needs root and a loop device";
    writeFile("e2/old.rom", pattern(4096));  // a whole page, which a failed rewrite must put back
    // The second link rules out a rename, which would separate the two names, so the save must
    // write into the old file itself. The result is read through the other name.
    ASSERT_EQ(link("e2/old.rom", "e2/same.rom"), 0);
    // Comes after the file and its link have been made, for these need room themselves.
    disk.fill();
    editorState.modified = true;
    editorState.saved = false;
    ASSERT_EQ(save("e2/old.rom").end, RunEnd::returned);
    EXPECT_EQ(rowText(5).substr(0, 17), "$1f00Fehler WRITE");
    EXPECT_EQ(rowText(6), fullRow("         Nichts geschrieben: No space left on device"));
    EXPECT_EQ(readFile("e2/same.rom"), pattern(4096));
    EXPECT_TRUE(editorState.modified);
    EXPECT_FALSE(editorState.saved);
}

// With SIGXFSZ as a shell leaves it, a limit on the size of files is a
// failed save like any other, by rename and in place; the editor goes on.
TEST_F(ImageFiles, SaveUnderAFileSizeLimitSaysNothingWasWritten) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "by rename");
        writeFile("old.rom", pattern(300));
        if (linked) {
            ASSERT_EQ(link("old.rom", "same.rom"), 0);
        }
        // The size limit and the handling of the signal hold for a whole process, and SIGXFSZ ends
        // it by default. In a child neither can hurt the test run, and an editor killed by the
        // signal shows in the status.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_DFL);
            // 4096 bytes lie below the 8192 of an image, so the write must hit the limit. Only the
            // soft limit is lowered.
            const rlimit limit = {4096, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
            const bool told = save("old.rom").end == RunEnd::returned &&
                              rowText(6) == fullRow("         Nichts geschrieben: File too large");
            // _exit ends the child on the spot: it must not return into the test, where TearDown
            // would remove the folder the parent still uses, nor print buffered output a second
            // time.
            _exit(told ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by the signal fails at WIFEXITED; one that went on but showed another
        // message comes back with 1.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(readFile("old.rom"), pattern(300));
    }
}

TEST_F(ImageFiles, AFileThatMayNotBeReadIsReportedSo) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to act as another user";
    writeFile("secret.rom", pattern(8192));
    ASSERT_EQ(chmod("secret.rom", 0600), 0);
    // The folder is opened to everyone, so the refusal comes from the mode of the file and not
    // from the way to it. The message differs from the one for a file that is not found.
    ASSERT_EQ(chmod(".", 0755), 0);
    RunOutcome run{};
    {
        OtherUser other;
        ASSERT_TRUE(other.active);
        run = load("secret.rom");
    }
    ASSERT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(rowText(5), fullRow(loadAnnouncement("secret.rom") + "> Kein Lesezugriff <"));
    EXPECT_EQ(editorState.imageBuffer[0], oldByte);
}

class UncreatableFiles : public ImageFiles, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(UncreatableFiles, AreReportedAndWriteNothing) {
    const MissingCase &c = GetParam();
    ASSERT_EQ(mkdir("sub", 0755), 0);
    editorState.modified = true;
    editorState.saved = false;
    editorState.pageStart = 0x100;
    // Taken after sub was made, so the comparison finds just what the save itself leaves behind.
    const std::vector<std::string> before = directoryEntries();
    ASSERT_EQ(save(c.fileName).end, RunEnd::returned) << c.name;
    // The message stands at the start of row 5, over the announcement.
    EXPECT_EQ(rowText(5), overlay(saveAnnouncement(c.fileName), 1, "Fehler REWRITE")) << c.name;
    EXPECT_EQ(rowText(6), fullRow(std::string("         Nichts geschrieben: ") + c.reason)) << c.name;
    EXPECT_EQ(cursorRow(), 6);
    EXPECT_EQ(directoryEntries(), before) << c.name;
    // A save to the name of a folder must not put anything into that folder either.
    EXPECT_TRUE(fs::is_empty("sub")) << c.name;
    EXPECT_EQ(editorState.pageStart, 0) << c.name;
    EXPECT_TRUE(editorState.modified) << c.name;
    EXPECT_FALSE(editorState.saved) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, UncreatableFiles,
                         ::testing::Values(MissingCase{"inside a missing directory", "no/x.rom", "No such file or directory"},
                                           MissingCase{"a directory", "sub", "Is a directory"},
                                           MissingCase{"a device", "/dev/null", "Invalid argument"}));

TEST_F(ImageFiles, FailedWritesLeaveTheOldFileAndTheFlags) {
    const std::vector<std::uint8_t> oldFile = pattern(300);
    writeFile("old.rom", oldFile);
    editorState.modified = true;
    editorState.saved = false;
    RunOutcome run{};
    {
        // The limit holds just inside this block, so it is gone before the checks and before the
        // next test writes its files.
        FileSizeLimit limit(4096);
        run = save("old.rom");
    }
    ASSERT_EQ(run.end, RunEnd::returned);
    // The error stands behind the last progress; the completion line follows on row 6.
    EXPECT_EQ(rowText(5), overlay(saveAnnouncement("old.rom"), 1, "$1f00Fehler WRITE"));
    EXPECT_EQ(rowText(6), fullRow("         Nichts geschrieben: File too large"));
    EXPECT_EQ(readFile("old.rom"), oldFile);
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"old.rom"});
    EXPECT_TRUE(editorState.modified);
    EXPECT_FALSE(editorState.saved);
    EXPECT_EQ(editorState.pageStart, 0);
}

// Every name the new file could take beside the old one belongs to a file
// that is not the editor's (one with further links), so the finished file
// cannot be put in place of the old one.
void takeEveryNewName(const std::string &folder, const std::string &name) {
    // The links all lead to this one file, so each taken name has more than one link. That marks
    // it as foreign, unlike a leftover of the editor, which may be removed.
    writeFile(folder + "/theirs", pattern(10));
    // Has to cover all the names a save tries, .old.rom.vikoran-neu-0 up to -15 for old.rom. A
    // single free one would let the save succeed.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string taken = folder + "/." + name + ".vikoran-neu-" + std::to_string(attempt);
        ASSERT_EQ(link((folder + "/theirs").c_str(), taken.c_str()), 0);
    }
}

TEST_F(ImageFiles, FailedReplaceLeavesTheOldFileAndTheFlags) {
    ASSERT_EQ(mkdir("ad", 0755), 0);
    const std::vector<std::uint8_t> oldFile = pattern(300);
    writeFile("ad/old.rom", oldFile);
    editorState.modified = true;
    editorState.saved = false;
    takeEveryNewName("ad", "old.rom");
    const RunOutcome run = save("ad/old.rom");
    ASSERT_EQ(run.end, RunEnd::returned);
    // CLOSE instead of WRITE: the bytes were all written, and the save fails just when the
    // finished file needs a name.
    EXPECT_EQ(rowText(5), overlay(saveAnnouncement("ad/old.rom"), 1, "$1f00Fehler CLOSE"));
    EXPECT_EQ(rowText(6), fullRow("         Nichts geschrieben: File exists"));
    EXPECT_EQ(readFile("ad/old.rom"), oldFile);
    EXPECT_TRUE(editorState.modified);
    EXPECT_FALSE(editorState.saved);
    EXPECT_EQ(editorState.pageStart, 0);
}

// ---- in the editor -------------------------------------------------------------

TEST_F(ImageFiles, NameOfOneCommandIsTheDefaultOfTheNext) {
    writeFile("a.rom", pattern(8192));
    ASSERT_EQ(save("b.rom").end, RunEnd::returned);
    ASSERT_EQ(runCommand(loadImage, "").end, RunEnd::scriptEnded);
    // The name fills the field up to twelve columns with blanks, so nothing of the longer default
    // name may remain behind it.
    EXPECT_EQ(screenText(1, 5, 42), "         Filename zum LESEN ? b.rom       ");
    ASSERT_EQ(runCommand(loadImage, nameKeys("a.rom") + "J").end, RunEnd::returned);
    ASSERT_EQ(runCommand(saveImage, "").end, RunEnd::scriptEnded);
    EXPECT_EQ(screenText(1, 5, 46), "         Filename zum SCHREIBEN ? a.rom       ");
}

TEST_F(ImageFiles, EditedImageSavedInTheEditorNeedsNoQuestionWhenQuitting) {
    // The + sets the first pixel, S with the name and J writes the file, and J after Q confirms.
    // As nothing is unsaved, the editor ends there with status 0.
    const RunOutcome run = runEditorScript("+S" + nameKeys("a.rom") + "JQJ");
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(run.status, 0);
    const std::vector<std::uint8_t> file = readFile("a.rom");
    ASSERT_EQ(file.size(), imageSize);
    EXPECT_EQ(file[0], 1);
    // One byte is 1 and all the others are 0: the editor starts with an empty image of its own,
    // not with the one SetUp filled.
    EXPECT_EQ(std::count(file.begin(), file.end(), 0), static_cast<long>(imageSize - 1));
}

TEST_F(ImageFiles, SaveQuestionWhenQuittingWritesTheFileAndGoesOn) {
    // The first J confirms quitting and the second asks for the save; the name and the last J
    // carry it out. After that the editor does not end but waits for keys, so the run stops
    // because the script is used up.
    const RunOutcome run = runEditorScript("+QJJ" + nameKeys("q.rom") + "J");
    EXPECT_EQ(run.end, RunEnd::scriptEnded);
    EXPECT_EQ(readFile("q.rom").size(), imageSize);
    EXPECT_TRUE(editorState.saved);
    EXPECT_FALSE(editorState.quitFlag);
    EXPECT_EQ(screenText(8, 23, 20), std::string(20, ' '));
}

}  // namespace
