// Conditions for tests of file writing that a test process sets up itself:
// acting as another user, and a limit on the size of files that makes every
// write beyond it fail as on a full disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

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
