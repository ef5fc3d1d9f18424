// Reading and writing an image file, in a fresh folder per test: what is
// opened and what is refused untouched, with the reason each program words;
// reading the start or the whole; a write by the rules a program gives,
// and that a signal in the middle of it leaves nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/imageIo.h"
#include "tests/common/fileConditions.h"

using namespace vikoran;

namespace fs = std::filesystem;

namespace {

const std::vector<std::uint8_t> newBytes(300, 0x5a);
const std::string oldText(1000, 'o');

void writeText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> entries() {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
    return names;
}

class ImageIo : public ScratchFolderTest {};

TEST_F(ImageIo, ARegularFileIsOpenedAndToldWhatItIs) {
    writeText("a.rom", oldText);
    ASSERT_EQ(symlink("a.rom", "link.rom"), 0);
    struct stat info {};
    ASSERT_EQ(stat("a.rom", &info), 0);
    for (const char *name : {"a.rom", "link.rom"}) {
        SCOPED_TRACE(name);
        InputFile file;
        ASSERT_TRUE(openInputFile(name, file));
        EXPECT_GE(file.fd, 0);
        EXPECT_TRUE(S_ISREG(file.mode));
        EXPECT_EQ(file.device, info.st_dev);
        EXPECT_EQ(file.inode, info.st_ino);
        EXPECT_EQ(file.size, oldText.size());
        EXPECT_TRUE(closeInputFile(file));
        EXPECT_EQ(file.fd, -1);
    }
}

// A folder, a FIFO and a device are refused on a look at the name: opening
// them could wait or disturb them, so none is opened at all.
TEST_F(ImageIo, AFolderAFifoOrADeviceIsRefusedWithoutBeingOpened) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    std::vector<std::string> names = {"sub", "fifo"};
    if (runningAsRoot() && mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0) names.push_back("null");
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, name.c_str(), IN_OPEN), 0);
        struct stat info {};
        ASSERT_EQ(stat(name.c_str(), &info), 0);
        InputFile file;
        EXPECT_FALSE(openInputFile(name, file));
        EXPECT_EQ(file.fd, -1);
        EXPECT_EQ(file.error, 0);
        EXPECT_EQ(file.mode, info.st_mode);
        char events[4096];
        EXPECT_EQ(read(watch, events, sizeof events), -1) << "the file was opened";
        EXPECT_EQ(errno, EAGAIN);
        close(watch);
    }
}

// What cannot be looked at or opened is told by its errno, what is no
// regular file by its kind, so that each program words its own message.
TEST_F(ImageIo, WhatCannotBeOpenedIsToldByItsReason) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    writeText("a.rom", oldText);
    const struct {
        const char *name;
        int error;
        bool regular;
    } cases[] = {{"missing.rom", ENOENT, false}, {"a.rom/x", ENOTDIR, false}, {"socket", ENXIO, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InputFile file;
        EXPECT_FALSE(openInputFile(c.name, file));
        EXPECT_EQ(file.fd, -1);
        EXPECT_EQ(file.error, c.error);
        EXPECT_EQ(S_ISREG(file.mode), c.regular);
    }
    close(listener);
}

// A file that may not be read says so before what it is: the tool tells
// "kein Leserecht" for each, the editor only for a regular file.
TEST_F(ImageIo, WhatMayNotBeReadIsToldAsThatWhateverItIs) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to act as another user";
    writeText("a.rom", oldText);
    ASSERT_EQ(chmod("a.rom", 0600), 0);
    ASSERT_EQ(mkdir("sub", 0700), 0);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    OtherUser other;
    ASSERT_TRUE(other.active);
    const struct {
        const char *name;
        mode_t kind;
    } cases[] = {{"a.rom", S_IFREG}, {"sub", S_IFDIR}, {"fifo", S_IFIFO}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InputFile file;
        EXPECT_FALSE(openInputFile(c.name, file));
        EXPECT_EQ(file.fd, -1);
        EXPECT_EQ(file.error, EACCES);
        EXPECT_EQ(file.mode & S_IFMT, c.kind);
    }
}

TEST_F(ImageIo, TheStartOrTheWholeIsRead) {
    const struct {
        std::size_t size, capacity, limit;
        std::size_t start;  // read by readInputStart with capacity
        bool whole;         // readInputWhole with limit gives the whole file, else more than limit
    } cases[] = {
        {0, 8192, 0, 0, true},
        {300, 8192, 300, 300, true},       // exactly the limit is not beyond it
        {10000, 8192, 100000, 8192, true},
        {200000, 8192, 250000, 8192, true},  // over several reads
        {200000, 8192, 1000, 8192, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.limit);
        std::string text(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
        writeText("a.rom", text);
        InputFile file;
        ASSERT_TRUE(openInputFile("a.rom", file));
        std::vector<std::uint8_t> bytes(c.capacity);
        std::size_t count = 99;
        EXPECT_TRUE(readInputStart(file, bytes.data(), c.capacity, count));
        EXPECT_EQ(count, c.start);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(count)), text.substr(0, c.start));
        closeInputFile(file);
        ASSERT_TRUE(openInputFile("a.rom", file));
        std::string whole;
        EXPECT_TRUE(readInputWhole(file, c.limit, whole));
        if (c.whole) {
            EXPECT_EQ(whole, text);
        } else {
            EXPECT_GT(whole.size(), c.limit);
            EXPECT_EQ(whole, text.substr(0, whole.size()));
        }
        closeInputFile(file);
    }
}

TEST_F(ImageIo, AReadThatFailsIsTold) {
    InputFile file;
    file.fd = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(file.fd, 0);
    std::uint8_t bytes[16];
    std::size_t count = 99;
    EXPECT_FALSE(readInputStart(file, bytes, sizeof bytes, count));
    EXPECT_EQ(file.error, EISDIR);
    EXPECT_EQ(count, 0u);
    std::string whole;
    file.error = 0;
    EXPECT_FALSE(readInputWhole(file, 100, whole));
    EXPECT_EQ(file.error, EISDIR);
    EXPECT_TRUE(closeInputFile(file));
}

int readyCalls = 0;
void countReady() { ++readyCalls; }

// What each program allows: the tool anything but the image it read, the
// editor's save a regular file, the editor's copy of last resort only a new name.
TEST_F(ImageIo, AWriteKeepsToTheRulesItIsGiven) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    writeText("read.rom", oldText);
    ASSERT_EQ(symlink("read.rom", "link.rom"), 0);
    struct stat input {};
    ASSERT_EQ(stat("read.rom", &input), 0);
    const struct {
        const char *name;
        WriteOver over;
        bool keepsInput;
        OutputEnd end;
        int error;
    } cases[] = {
        {"new.rom", WriteOver::anything, true, OutputEnd::written, 0},
        {"/dev/null", WriteOver::anything, true, OutputEnd::written, 0},
        {"sub", WriteOver::anything, false, OutputEnd::notBegun, EISDIR},
        {"no/new.rom", WriteOver::anything, false, OutputEnd::notBegun, ENOENT},
        {"link.rom", WriteOver::anything, true, OutputEnd::isInput, 0},
        {"read.rom", WriteOver::anything, true, OutputEnd::isInput, 0},
        {"/dev/null", WriteOver::regularFile, false, OutputEnd::notBegun, EINVAL},
        {"sub", WriteOver::regularFile, false, OutputEnd::notBegun, EISDIR},
        {"read.rom", WriteOver::nothing, false, OutputEnd::notBegun, EEXIST},
        {"new2.rom", WriteOver::nothing, false, OutputEnd::written, 0},
        {"link.rom", WriteOver::regularFile, false, OutputEnd::written, 0},  // last: it changes read.rom
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(static_cast<int>(c.over));
        OutputRules rules;
        rules.over = c.over;
        rules.keepsInput = c.keepsInput;
        rules.inputDevice = input.st_dev;
        rules.inputInode = input.st_ino;
        rules.ready = countReady;
        readyCalls = 0;
        const std::set<std::string> before = entries();
        const OutputEnd end = writeOutputFile(c.name, newBytes.data(), newBytes.size(), rules);
        const int error = errno;
        EXPECT_EQ(end, c.end);
        const bool written = c.end == OutputEnd::written;
        EXPECT_EQ(readyCalls, written ? 1 : 0);
        if (!written) {
            if (c.error != 0) {
                EXPECT_EQ(error, c.error);
            }
            EXPECT_EQ(readText("read.rom"), oldText);
            EXPECT_EQ(entries(), before);
        } else if (c.name[0] != '/') {
            EXPECT_EQ(readText(c.name), std::string(newBytes.begin(), newBytes.end()));
        }
    }
    EXPECT_TRUE(fs::is_symlink("link.rom"));
}

TEST_F(ImageIo, AWriteThatFailsLeavesTheOldFileAndNothingElse) {
    writeText("a.rom", oldText);
    const std::vector<std::uint8_t> large(5000, 0x33);
    const std::set<std::string> before = entries();
    OutputEnd end{};
    int error = 0;
    {
        FileSizeLimit limit(4096);
        end = writeOutputFile("a.rom", large.data(), large.size(), OutputRules());
        error = errno;
    }
    EXPECT_EQ(end, OutputEnd::notWritten);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(readText("a.rom"), oldText);
    EXPECT_EQ(entries(), before);
}

// ---- a signal in the middle of a write ----

constexpr int noNamedFileHere = 77;
constexpr int handledSignal = 3;
volatile sig_atomic_t signalSeen = 0;

void noteSignal(int) { signalSeen = 1; }

// Where the new file is named from the start (here: no /proc, so it can
// have no unnamed one), the signal comes once it exists.
void signalWhenNamed() {
    bool named = false;
    for (const auto &entry : fs::directory_iterator("."))
        named = named || entry.path().filename().string().find(".vikoran-neu-") != std::string::npos;
    if (!named) _exit(noNamedFileHere);
    raise(SIGTERM);
}

// In a child of its own without /proc; gives its wait status.
int writeInChild(bool programHandlesSignal) {
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            _exit(noNamedFileHere);
        if (programHandlesSignal) signal(SIGTERM, noteSignal);
        OutputRules rules;
        rules.ready = signalWhenNamed;
        const OutputEnd end = writeOutputFile("a.rom", newBytes.data(), newBytes.size(), rules);
        _exit(end == OutputEnd::written && signalSeen ? handledSignal : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(ImageIo, AnEndingSignalDuringAWriteLeavesTheOldFileAndNothingElse) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to hide /proc";
    writeText("a.rom", oldText);
    const std::set<std::string> before = entries();
    const int status = writeInChild(false);
    if (WIFEXITED(status) && WEXITSTATUS(status) == noNamedFileHere) GTEST_SKIP() << "no named new file here";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(readText("a.rom"), oldText);
    EXPECT_EQ(entries(), before);
    // A signal the program handles itself stays its own, and the write goes on.
    const int handled = writeInChild(true);
    ASSERT_TRUE(WIFEXITED(handled)) << handled;
    EXPECT_EQ(WEXITSTATUS(handled), handledSignal);
    EXPECT_EQ(readText("a.rom"), std::string(newBytes.begin(), newBytes.end()));
    EXPECT_EQ(entries(), before);
}

}  // namespace
