// Conditions for tests of file writing that a test process sets up itself:
// acting as another user, a limit on the size of files that makes every
// write beyond it fail as on a full disk, and a small full ext2 file system
// (one without fallocate) on a loop device; and a test fixture that runs
// each test in a scratch folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

constexpr uid_t otherUser = 65534;

inline bool runningAsRoot() { return geteuid() == 0; }

// Acts as the other user until it goes out of scope (the test process is root).
class OtherUser {
public:
    OtherUser() { active = setegid(otherUser) == 0 && seteuid(otherUser) == 0; }
    ~OtherUser() {
        if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
    }
    OtherUser(const OtherUser &) = delete;
    OtherUser &operator=(const OtherUser &) = delete;
    bool active = false;
};

// The file system refuses to grow a file beyond a limit.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old{};
    void (*oldHandler)(int);
};

// A small ext2 file system mounted on folder through a loop device, for as
// long as it lives; active is false where that cannot be done here (not
// root, no loop devices, no mkfs.ext2).
class Ext2Disk {
public:
    explicit Ext2Disk(const std::string &mountPoint) : folder(mountPoint), image(mountPoint + ".img") {
        if (geteuid() != 0) return;
        const std::string make = "mkdir -p '" + folder + "' && truncate -s 1M '" + image +
                                 "' && mkfs.ext2 -q -F -m 0 -b 1024 '" + image + "' >/dev/null 2>&1 && mount -o loop '" +
                                 image + "' '" + folder + "' 2>/dev/null";
        active = std::system(make.c_str()) == 0;
    }
    ~Ext2Disk() {
        if (active) umount2(folder.c_str(), MNT_DETACH);
        std::remove(image.c_str());
    }
    Ext2Disk(const Ext2Disk &) = delete;
    Ext2Disk &operator=(const Ext2Disk &) = delete;

    // Takes every block that is left, down to the last byte.
    void fill() const {
        const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        static const char block[4096] = {};
        for (std::size_t chunk = sizeof block; chunk > 0 && fd >= 0; chunk /= 2)
            while (write(fd, block, chunk) == static_cast<ssize_t>(chunk)) {
            }
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }

    bool active = false;
    const std::string folder;

private:
    const std::string image;
};

// Each test runs in a fresh folder under /tmp that every user may write (so
// that the other user can act in it), removed with all it holds afterwards.
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vikoranTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    std::filesystem::path previous;
};
