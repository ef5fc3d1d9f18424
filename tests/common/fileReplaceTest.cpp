// Writing a file that never destroys anything, in a fresh folder per test:
// which way each kind of file takes, what it keeps, and that a failure at
// any stage leaves the old file and nothing else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/fileReplace.h"
#include "tests/common/fileConditions.h"

using namespace vikoran;

namespace fs = std::filesystem;

namespace {

const std::vector<std::uint8_t> newBytes(300, 0x5a);
const std::string oldText(1000, 'o');  // longer than the new contents

void writeText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string newText() { return std::string(newBytes.begin(), newBytes.end()); }

struct stat statOf(const std::string &path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
}

std::set<std::string> entries(const std::string &folder = ".") {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class FileReplace : public ScratchFolderTest {};

// The whole write as a program does it; false with errno at the failed stage.
bool writeWhole(const std::string &name, WriteWay &way) {
    FileWrite file{};
    if (!findTarget(name, file.target) || !beginWrite(file)) return false;
    way = file.way;
    if (writeContents(file, newBytes.data(), newBytes.size()) && finishWrite(file)) return true;
    abandonWrite(file);
    return false;
}

TEST_F(FileReplace, AFileOfOurOwnIsReplacedWholeAndKeepsItsOwnerGroupAndEveryModeBit) {
    writeText("a.rom", oldText);
    ASSERT_EQ(chown("a.rom", geteuid(), otherUser), 0);
    ASSERT_EQ(chmod("a.rom", 06754), 0);  // kept only when the owner is given back before the mode
    const ino_t before = statOf("a.rom").st_ino;
    WriteWay way{};
    ASSERT_TRUE(writeWhole("a.rom", way)) << std::strerror(errno);
    EXPECT_EQ(way, WriteWay::byRename);
    const struct stat after = statOf("a.rom");
    EXPECT_NE(after.st_ino, before);
    EXPECT_EQ(after.st_mode & 07777, 06754u);
    EXPECT_EQ(after.st_gid, otherUser);
    EXPECT_EQ(readText("a.rom"), newText());
    EXPECT_EQ(entries(), (std::set<std::string>{"a.rom"}));
}

TEST_F(FileReplace, AFileWithMoreThanOneNameIsRewrittenInPlace) {
    writeText("a.rom", oldText);
    ASSERT_EQ(link("a.rom", "b.rom"), 0);
    const ino_t before = statOf("a.rom").st_ino;
    WriteWay way{};
    ASSERT_TRUE(writeWhole("a.rom", way)) << std::strerror(errno);
    EXPECT_EQ(way, WriteWay::inPlace);
    EXPECT_EQ(statOf("a.rom").st_ino, before);
    EXPECT_EQ(readText("b.rom"), newText());  // cut to the new length
    EXPECT_EQ(entries(), (std::set<std::string>{"a.rom", "b.rom"}));
}

TEST_F(FileReplace, AnotherUsersFileIsRewrittenInPlaceAndStaysTheirs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    writeText("theirs.rom", oldText);
    ASSERT_EQ(chown("theirs.rom", otherUser, otherUser), 0);
    ASSERT_EQ(chmod("theirs.rom", 06754), 0);
    const ino_t before = statOf("theirs.rom").st_ino;
    WriteWay way{};
    ASSERT_TRUE(writeWhole("theirs.rom", way)) << std::strerror(errno);
    EXPECT_EQ(way, WriteWay::inPlace);
    const struct stat after = statOf("theirs.rom");
    EXPECT_EQ(after.st_ino, before);
    EXPECT_EQ(after.st_uid, otherUser);
    EXPECT_EQ(readText("theirs.rom"), newText());
}

// A write clears the setuid and setgid bits (unless an administrator
// writes) and drops the capabilities: neither way loses them, the owner's
// own write (a new file, or the file in place) and an administrator's.
TEST_F(FileReplace, TheSetuidBitsAndTheCapabilitiesSurviveTheWrite) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to act as another user and to set capabilities";
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "by rename");
        writeText("a.rom", oldText);
        if (linked) {
            ASSERT_EQ(link("a.rom", "b.rom"), 0);
        }
        ASSERT_EQ(chown("a.rom", otherUser, otherUser), 0);
        ASSERT_EQ(chmod("a.rom", 06755), 0);
        WriteWay way{};
        bool written = false;
        {
            OtherUser other;
            ASSERT_TRUE(other.active);
            written = writeWhole("a.rom", way);
        }
        ASSERT_TRUE(written) << std::strerror(errno);
        EXPECT_EQ(way, linked ? WriteWay::inPlace : WriteWay::byRename);
        EXPECT_EQ(statOf("a.rom").st_mode & 07777, 06755u);
        ASSERT_EQ(chown("a.rom", 0, 0), 0);
        if (std::system("setfattr -n security.capability -v 0x0100000200100000000000000000000000000000 a.rom") != 0)
            GTEST_SKIP() << "no capabilities here (package attr)";
        ASSERT_TRUE(writeWhole("a.rom", way)) << std::strerror(errno);
        EXPECT_EQ(way, linked ? WriteWay::inPlace : WriteWay::byRename);
        EXPECT_EQ(readText("a.rom"), newText());
        EXPECT_EQ(std::system("getfattr -n security.capability a.rom >/dev/null 2>&1"), 0) << "the capability is gone";
        std::remove("a.rom");
        std::remove("b.rom");
    }
}

TEST_F(FileReplace, AWritableFileInAFolderWeMayNotChangeIsRewrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(mkdir("ro", 0755), 0);
    writeText("ro/a.rom", oldText);
    ASSERT_EQ(chown("ro/a.rom", otherUser, otherUser), 0);
    WriteWay way{};
    bool written = false;
    {
        OtherUser other;
        ASSERT_TRUE(other.active);
        written = writeWhole("ro/a.rom", way);
    }
    ASSERT_TRUE(written) << std::strerror(errno);
    EXPECT_EQ(way, WriteWay::inPlace);
    EXPECT_EQ(readText("ro/a.rom"), newText());
}

// A folder that only grows takes the new file's name but would keep it:
// the file is rewritten in place, a missing one is refused, and nothing is
// left beside them.
TEST_F(FileReplace, AFileInAFolderThatOnlyGrowsIsRewrittenInPlace) {
    ASSERT_EQ(mkdir("grows", 0755), 0);
    writeText("grows/a.rom", oldText);
    if (std::system("chattr +a grows 2>/dev/null") != 0) GTEST_SKIP() << "no file flags here (needs root, e2fsprogs)";
    WriteWay way{};
    const bool written = writeWhole("grows/a.rom", way);
    const int error = errno;
    const bool made = writeWhole("grows/new.rom", way);
    const int refusal = errno;
    ASSERT_EQ(std::system("chattr -a grows"), 0);
    EXPECT_FALSE(made);
    EXPECT_EQ(refusal, EPERM);
    ASSERT_TRUE(written) << std::strerror(error);
    EXPECT_EQ(way, WriteWay::inPlace);
    EXPECT_EQ(readText("grows/a.rom"), newText());
    EXPECT_EQ(entries("grows"), (std::set<std::string>{"a.rom"}));
}

TEST_F(FileReplace, LinksAreFollowedAndAMissingTargetIsCreated) {
    writeText("real.rom", oldText);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    fs::create_symlink("real.rom", "link.rom");
    fs::create_symlink("link.rom", "chain.rom");
    fs::create_symlink("sub/new.rom", "dangling.rom");
    for (const char *name : {"chain.rom", "dangling.rom"}) {
        WriteWay way{};
        ASSERT_TRUE(writeWhole(name, way)) << name << ": " << std::strerror(errno);
        EXPECT_EQ(way, WriteWay::byRename) << name;
        EXPECT_TRUE(fs::is_symlink(name)) << name;
        EXPECT_EQ(readText(name), newText()) << name;
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"chain.rom", "dangling.rom", "link.rom", "real.rom", "sub"}));
    EXPECT_EQ(entries("sub"), (std::set<std::string>{"new.rom"}));
}

TEST_F(FileReplace, TheWayToTheFileIsToldOrRefused) {
    fs::create_symlink("loop.b", "loop.a");
    fs::create_symlink("loop.a", "loop.b");
    writeText("file", "x");
    WriteTarget target{};
    EXPECT_FALSE(findTarget("loop.a", target));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(findTarget("file/below", target));
    EXPECT_EQ(errno, ENOTDIR);
    // A regular file through /proc is a place in a folder like any other.
    ASSERT_TRUE(findTarget("/proc/self/cwd/file", target));
    EXPECT_TRUE(target.exists);
    EXPECT_FALSE(target.throughProc);
    ASSERT_TRUE(findTarget("missing.rom", target));
    EXPECT_FALSE(target.exists);
    EXPECT_FALSE(target.throughProc);
}

TEST_F(FileReplace, AFileThatCannotBeMadeOrMayNotBeWrittenIsRefusedBeforeAnythingExists) {
    WriteWay way{};
    EXPECT_FALSE(writeWhole("no/x.rom", way));
    EXPECT_EQ(errno, ENOENT);
    if (geteuid() != 0) return;
    writeText("mine.rom", oldText);
    ASSERT_EQ(chmod("mine.rom", 0644), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
    bool written = true;
    int error = 0;
    {
        OtherUser other;
        ASSERT_TRUE(other.active);
        written = writeWhole("mine.rom", way);  // the folder would let it be renamed over
        error = errno;
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(readText("mine.rom"), oldText);
    EXPECT_EQ(entries(), (std::set<std::string>{"mine.rom"}));
}

// In place the old contents change with the write, so only a write by
// rename may still be given up after it.
TEST_F(FileReplace, AFailedOrAbandonedWriteLeavesTheOldFileAndNothingElse) {
    writeText("a.rom", oldText);
    writeText("shared.rom", oldText);
    ASSERT_EQ(link("shared.rom", "other.rom"), 0);
    const std::set<std::string> before = entries();
    for (const char *name : {"a.rom", "shared.rom"}) {
        SCOPED_TRACE(name);
        {
            FileSizeLimit limit(100);  // no file grows beyond it, nor is written beyond it
            WriteWay way{};
            EXPECT_FALSE(writeWhole(name, way));
            EXPECT_EQ(errno, EFBIG);
        }
        FileWrite file{};
        ASSERT_TRUE(findTarget(name, file.target));
        ASSERT_TRUE(beginWrite(file));
        if (file.way == WriteWay::byRename) {
            ASSERT_TRUE(writeContents(file, newBytes.data(), newBytes.size()));
        }
        abandonWrite(file);
        EXPECT_EQ(readText(name), oldText);
        EXPECT_EQ(entries(), before);
    }
}

TEST_F(FileReplace, DevicesAreWrittenAsTheyStand) {
    FileWrite file{};
    ASSERT_TRUE(beginDirectWrite(file, "/dev/null"));
    EXPECT_TRUE(writeContents(file, newBytes.data(), newBytes.size()));
    EXPECT_TRUE(finishWrite(file));
    ASSERT_TRUE(beginDirectWrite(file, "/dev/full"));
    EXPECT_FALSE(writeContents(file, newBytes.data(), newBytes.size()));
    EXPECT_EQ(errno, ENOSPC);
    abandonWrite(file);
}

// Only a new file that this writer made for this very target, and that no
// live write holds locked, is taken for the leftover of a killed run.
TEST_F(FileReplace, TheStaleTemporariesOfKilledRunsAreRemovedAndNothingElse) {
    const std::set<std::string> foreign = {".notes.2024-12.tmp", ".thesis.tex.31999-0.tmp", ".a.rom.4194303-0.tmp",
                                           ".other.rom.vikoran-neu-0", "a.rom.vikoran-neu-0", ".a.rom.vikoran-neu-x"};
    for (const std::string &name : foreign) writeText(name, "theirs");
    writeText(".a.rom.vikoran-neu-0", "stale");
    writeText(".a.rom.vikoran-neu-3", "stale");
    writeText(".a.rom.vikoran-neu-1", "in use");
    const int inUse = open(".a.rom.vikoran-neu-1", O_RDONLY);
    ASSERT_EQ(flock(inUse, LOCK_EX), 0);
    writeText("theirs.txt", "theirs");
    ASSERT_EQ(link("theirs.txt", ".a.rom.vikoran-neu-2"), 0);  // a name of a file that is not ours alone
    WriteWay way{};
    ASSERT_TRUE(writeWhole("a.rom", way)) << std::strerror(errno);
    close(inUse);
    std::set<std::string> expected = foreign;
    expected.insert({"a.rom", ".a.rom.vikoran-neu-1", ".a.rom.vikoran-neu-2", "theirs.txt"});
    EXPECT_EQ(entries(), expected);
    for (const std::string &name : foreign) EXPECT_EQ(readText(name), "theirs") << name;
}

// Two runs writing the same file at once, rounds times each: the number of
// writes that failed. Each one's clean-up must leave the other's new file
// alone until it is in place.
int failuresOfTwoRunsAtOnce(int rounds) {
    const std::vector<std::uint8_t> theirs(newBytes.size(), 0xa5);
    const pid_t child = fork();
    if (child < 0) return -1;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        FileWrite file{};
        const std::vector<std::uint8_t> &bytes = child == 0 ? theirs : newBytes;
        if (!findTarget("a.rom", file.target) || !beginWrite(file) ||
            !writeContents(file, bytes.data(), bytes.size()) || !finishWrite(file))
            ++failed;
    }
    if (child == 0) _exit(std::min(failed, 100));
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return failed + WEXITSTATUS(status);
}

// Without /proc a new file has a name from its start, so it is open to the
// other run's clean-up all along; a private mount namespace hides /proc.
bool hideProc() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

TEST_F(FileReplace, TwoRunsWritingOneFileAtOnceBothSucceedAndLeaveItWhole) {
    for (const bool withoutProc : {false, true}) {
        SCOPED_TRACE(withoutProc ? "new files named from the start" : "new files named when complete");
        int failed = 0;
        if (!withoutProc) {
            failed = failuresOfTwoRunsAtOnce(1000);
        } else {
            if (!runningAsRoot()) continue;
            const pid_t apart = fork();
            ASSERT_GE(apart, 0);
            if (apart == 0) _exit(hideProc() ? std::min(failuresOfTwoRunsAtOnce(1000), 100) : 101);
            int status = 0;
            ASSERT_EQ(waitpid(apart, &status, 0), apart);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 101) continue;  // no mount namespace here
            failed = WEXITSTATUS(status);
        }
        EXPECT_EQ(failed, 0);
        const std::string now = readText("a.rom");
        EXPECT_TRUE(now == newText() || now == std::string(newBytes.size(), '\xa5'));
        EXPECT_EQ(entries(), (std::set<std::string>{"a.rom"}));
    }
}

// Two runs rewriting one hard-linked file in place at once, round after
// round, with contents of different lengths: both succeed, and the file is
// whole after each round. On ext2, which grants no room ahead, each rewrite
// takes several steps that must not mix with the other's.
TEST_F(FileReplace, TwoRunsRewritingOneFileInPlaceAtOnceLeaveItWhole) {
    Ext2Disk disk(folder + "/e2");
    if (!disk.active) GTEST_SKIP() << "needs root and a loop device";
    writeText("e2/a.rom", oldText);
    ASSERT_EQ(link("e2/a.rom", "e2/b.rom"), 0);
    const std::vector<std::uint8_t> theirs(2 * newBytes.size(), 0xa5);
    int spoilt = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        const std::vector<std::uint8_t> &bytes = child == 0 ? theirs : newBytes;
        FileWrite file{};
        const bool written = findTarget("e2/a.rom", file.target) && beginWrite(file) &&
                             writeContents(file, bytes.data(), bytes.size()) && finishWrite(file);
        if (child == 0) _exit(written ? 0 : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string now = readText("e2/a.rom");
        if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            (now != newText() && now != std::string(theirs.begin(), theirs.end())))
            ++spoilt;
    }
    EXPECT_EQ(spoilt, 0);
    EXPECT_EQ(statOf("e2/a.rom").st_nlink, 2u);
}

// What a shell command prints, for the access-list and attribute tools.
std::string printed(const std::string &command) {
    std::string text;
    if (FILE *pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

// The new file takes over the access list (whose mask the mode's group
// bits are) and the extended attributes; a folder's default list gives it
// no access that the old file did not give.
TEST_F(FileReplace, AccessListsAndAttributesAreKeptAndNeverWidened) {
    ASSERT_EQ(mkdir("inherit", 0755), 0);
    writeText("listed.rom", oldText);
    writeText("inherit/plain.rom", oldText);
    ASSERT_EQ(chmod("listed.rom", 0640), 0);
    ASSERT_EQ(chmod("inherit/plain.rom", 0640), 0);
    if (std::system("setfacl -m u:nobody:rw-,g::r-- listed.rom && setfattr -n user.note -v kept listed.rom && "
                    "setfacl -d -m u:nobody:rwx,g::rwx inherit 2>/dev/null") != 0)
        GTEST_SKIP() << "no access lists or attributes here (packages acl and attr)";
    for (const char *name : {"listed.rom", "inherit/plain.rom"}) {
        SCOPED_TRACE(name);
        const std::string list = "getfacl -cp " + std::string(name);
        const std::string attributes = "getfattr -d -m - " + std::string(name);
        const std::string listBefore = printed(list), attributesBefore = printed(attributes);
        const mode_t modeBefore = statOf(name).st_mode;
        WriteWay way{};
        ASSERT_TRUE(writeWhole(name, way)) << std::strerror(errno);
        EXPECT_EQ(way, WriteWay::byRename);
        EXPECT_EQ(readText(name), newText());
        EXPECT_EQ(printed(list), listBefore);
        EXPECT_EQ(printed(attributes), attributesBefore);
        EXPECT_EQ(statOf(name).st_mode, modeBefore);
    }
    EXPECT_NE(printed("getfacl -cp listed.rom").find("user:nobody:rw-"), std::string::npos);
}

int flagsOf(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY);
    int flags = -1;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
    if (fd >= 0) close(fd);
    return flags;
}

// The flags that chattr sets stay as they were: neither lost nor taken
// from the folder, which hands its own to a new file.
TEST_F(FileReplace, TheFileFlagsAreKept) {
    const struct {
        const char *fileFlags, *folderFlags;
    } cases[] = {{"+d", "-d"}, {"+dA", "-d"}, {"-d", "+d"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fileFlags) + " in a folder " + c.folderFlags);
        writeText("a.rom", oldText);
        if (std::system(("chattr " + std::string(c.fileFlags) + " a.rom 2>/dev/null && chattr " + c.folderFlags +
                         " . 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "no file flags here (package e2fsprogs, a file system that keeps them)";
        const int before = flagsOf("a.rom");
        WriteWay way{};
        ASSERT_TRUE(writeWhole("a.rom", way)) << std::strerror(errno);
        EXPECT_EQ(way, WriteWay::byRename);
        EXPECT_EQ(readText("a.rom"), newText());
        EXPECT_EQ(flagsOf("a.rom"), before);
        ASSERT_EQ(std::system("chattr -d . && rm a.rom"), 0);
    }
}

// An attribute that its owner may keep but not set on a new file (only an
// administrator sets security attributes): the file is rewritten in place.
TEST_F(FileReplace, AnAttributeThatCannotBeCopiedSendsTheWriteInPlace) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to set a security attribute";
    writeText("theirs.rom", oldText);
    ASSERT_EQ(chown("theirs.rom", otherUser, otherUser), 0);
    if (std::system("setfattr -n security.vikoran -v kept theirs.rom 2>/dev/null") != 0)
        GTEST_SKIP() << "no security attributes here (package attr)";
    WriteWay way{};
    bool written = false;
    {
        OtherUser other;
        ASSERT_TRUE(other.active);
        written = writeWhole("theirs.rom", way);
    }
    ASSERT_TRUE(written) << std::strerror(errno);
    EXPECT_EQ(way, WriteWay::inPlace);
    EXPECT_EQ(readText("theirs.rom"), newText());
    EXPECT_EQ(printed("getfattr --only-values -n security.vikoran theirs.rom"), "kept");
    EXPECT_EQ(entries(), (std::set<std::string>{"theirs.rom"}));
}

// A /proc name of an open file that is no place in a folder: a pipe and a
// socket are written as they stand, a deleted file in place, and no file
// is made under the name the link's text shows.
TEST_F(FileReplace, OpenFilesThroughProcAreWrittenWhereTheyAre) {
    int pipeEnds[2], socketEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, socketEnds), 0);
    writeText("gone.rom", oldText);
    const int gone = open("gone.rom", O_WRONLY);
    ASSERT_EQ(unlink("gone.rom"), 0);
    const struct {
        int written, read;
        WriteWay way;
    } cases[] = {{pipeEnds[1], pipeEnds[0], WriteWay::direct},
                 {socketEnds[1], socketEnds[0], WriteWay::direct},
                 {gone, -1, WriteWay::inPlace}};
    for (const auto &c : cases) {
        const std::string name = "/dev/fd/" + std::to_string(c.written);
        SCOPED_TRACE(name);
        FileWrite file{};
        ASSERT_TRUE(findTarget(name, file.target)) << std::strerror(errno);
        EXPECT_TRUE(file.target.throughProc);
        ASSERT_TRUE(beginWrite(file)) << std::strerror(errno);
        EXPECT_EQ(file.way, c.way);
        ASSERT_TRUE(writeContents(file, newBytes.data(), newBytes.size()));
        ASSERT_TRUE(finishWrite(file));
        std::string got(newBytes.size(), '\0');
        const int from = c.read >= 0 ? c.read : open(("/proc/self/fd/" + std::to_string(gone)).c_str(), O_RDONLY);
        ASSERT_EQ(read(from, got.data(), got.size()), static_cast<ssize_t>(got.size()));
        EXPECT_EQ(got, newText());
        if (c.read < 0) close(from);
    }
    struct stat info {};
    ASSERT_EQ(fstat(gone, &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(newBytes.size()));
    EXPECT_TRUE(entries().empty());
    for (int fd : {pipeEnds[0], pipeEnds[1], socketEnds[0], socketEnds[1], gone}) close(fd);
}

}  // namespace
