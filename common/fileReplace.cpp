#include "fileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned nameAttempts = 100;
constexpr const char *temporarySuffix = ".tmp";

std::string folderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- the name of the new file, also for a signal handler -----------------

char pendingPath[PATH_MAX + 64];
volatile std::sig_atomic_t pendingNamed = 0;

// Runs make (which creates a name or not) with every signal held, so that a
// handler knows each name of ours from the moment it exists.
template <typename Make> bool makeName(FileWrite &file, const std::string &name, Make make) {
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    const bool made = make();
    const int error = errno;
    if (made) {
        file.temporary = name;
        // A name too long for the handler's copy is left to the next write's clean-up.
        if (name.size() < sizeof pendingPath) {
            std::memcpy(pendingPath, name.c_str(), name.size() + 1);
            pendingNamed = 1;
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return made;
}

void forgetName(FileWrite &file) {
    pendingNamed = 0;
    file.temporary.clear();
}

void removeName(FileWrite &file) {
    if (file.temporary.empty()) return;
    const int error = errno;
    unlink(file.temporary.c_str());
    forgetName(file);
    errno = error;
}

// ".NAME.PID-N.tmp" beside the target.
std::string temporaryName(const std::string &target, unsigned attempt) {
    return folderOf(target) + "/." + baseOf(target) + "." + std::to_string(getpid()) + "-" +
           std::to_string(attempt) + temporarySuffix;
}

bool allDigits(const std::string &text) {
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The writer's own ".NAME.PID-N.tmp" of a process that no longer runs.
bool isStaleTemporary(const std::string &entry, const std::string &folder) {
    if (entry.size() < 8 || entry[0] != '.') return false;
    if (entry.compare(entry.size() - 4, 4, temporarySuffix) != 0) return false;
    const std::size_t dash = entry.rfind('-');
    if (dash == std::string::npos) return false;
    const std::size_t dot = entry.rfind('.', dash);
    if (dot == std::string::npos || dot == 0) return false;
    const std::string pid = entry.substr(dot + 1, dash - dot - 1);
    if (!allDigits(pid) || !allDigits(entry.substr(dash + 1, entry.size() - 4 - dash - 1))) return false;
    const pid_t owner = static_cast<pid_t>(std::stol(pid));
    if (owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) return false;
    struct stat info {};
    return lstat((folder + "/" + entry).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

// A write cut off between link and rename (a kill) left a named file behind.
void removeStaleTemporaries(const std::string &folder) {
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent *entry = readdir(dir)) {
        if (isStaleTemporary(entry->d_name, folder)) unlink((folder + "/" + entry->d_name).c_str());
    }
    closedir(dir);
}

// ---- the ways ------------------------------------------------------------

bool mayReplace(const WriteTarget &target) {
    if (!target.exists) return true;
    return target.old.st_nlink == 1 && target.old.st_uid == geteuid() &&
           faccessat(AT_FDCWD, folderOf(target.path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A file without a name until it is complete, which vanishes by itself if
// the writer is killed; a named one where the file system has no unnamed files.
bool openNewFile(FileWrite &file) {
    const std::string &target = file.target.path;
    // The unnamed file is given its name through /proc; without /proc it could never get one.
    const bool canName = access("/proc/self/fd", X_OK) == 0;
    file.fd = canName ? open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (file.fd >= 0) return true;
    if (canName && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    for (unsigned attempt = 0; attempt < nameAttempts; ++attempt) {
        const std::string name = temporaryName(target, attempt);
        if (makeName(file, name, [&] {
                file.fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                return file.fd >= 0;
            }))
            return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// The owner and group first, as changing them clears the setuid and setgid bits.
bool takeOverIdentity(const FileWrite &file) {
    const WriteTarget &target = file.target;
    if (!target.exists) return true;
    if (fchown(file.fd, target.old.st_uid, target.old.st_gid) != 0) return false;
    return fchmod(file.fd, target.old.st_mode & 07777) == 0;
}

bool openInPlace(FileWrite &file) {
    file.way = WriteWay::inPlace;
    file.fd = open(file.target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return file.fd >= 0;
}

bool closeFile(FileWrite &file) {
    const int fd = file.fd;
    file.fd = -1;
    return close(fd) == 0;
}

// Room for all of it is asked for first, so that a full disk or a limit on
// the size of files refuses the write before a byte of the old contents changes.
bool claimRoom(int fd, std::size_t size) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
    return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
}

bool writeAll(int fd, const std::uint8_t *bytes, std::size_t size, bool positioned) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = positioned ? pwrite(fd, bytes + done, size - done, static_cast<off_t>(done))
                                       : write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// The unnamed file gets a name beside the target while it is still open.
bool nameNewFile(FileWrite &file) {
    if (!file.temporary.empty()) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    for (unsigned attempt = 0; attempt < nameAttempts; ++attempt) {
        const std::string name = temporaryName(file.target.path, attempt);
        if (makeName(file, name, [&] {
                return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
            }))
            return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// The rename must last too: the folder's entry is flushed as well.
void syncFolder(const std::string &path) {
    const int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool putInPlace(FileWrite &file) {
    if (rename(file.temporary.c_str(), file.target.path.c_str()) != 0) return false;
    forgetName(file);
    syncFolder(file.target.path);
    return true;
}

}  // namespace

bool findTarget(const std::string &name, WriteTarget &target) {
    target.path = name;
    target.throughProc = false;
    target.exists = false;
    for (int hops = 0; hops < 40; ++hops) {
        if (target.path.rfind("/proc/", 0) == 0) target.throughProc = true;
        struct stat entry {};
        if (lstat(target.path.c_str(), &entry) != 0) return errno == ENOENT;
        if (!S_ISLNK(entry.st_mode)) {
            target.exists = stat(target.path.c_str(), &target.old) == 0;
            return target.exists || errno == ENOENT;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(target.path.c_str(), link, sizeof link - 1);
        if (length < 0) return false;
        const std::string next(link, static_cast<std::size_t>(length));
        target.path = next[0] == '/' ? next : folderOf(target.path) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

bool beginDirectWrite(FileWrite &file, const std::string &name) {
    file.way = WriteWay::direct;
    file.temporary.clear();
    file.fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return file.fd >= 0;
}

bool beginWrite(FileWrite &file) {
    const WriteTarget &target = file.target;
    file.fd = -1;
    file.temporary.clear();
    if (target.exists && faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    removeStaleTemporaries(folderOf(target.path));
    if (!mayReplace(target)) return openInPlace(file);
    file.way = WriteWay::byRename;
    if (!openNewFile(file)) return false;
    if (takeOverIdentity(file)) return true;
    // The group cannot be kept on a new file: then the file itself is rewritten.
    abandonWrite(file);
    return openInPlace(file);
}

bool writeContents(FileWrite &file, const std::uint8_t *bytes, std::size_t size) {
    if (file.way == WriteWay::direct) return writeAll(file.fd, bytes, size, false);
    if (file.way == WriteWay::inPlace && !claimRoom(file.fd, size)) return false;
    return writeAll(file.fd, bytes, size, true) && ftruncate(file.fd, static_cast<off_t>(size)) == 0;
}

bool finishWrite(FileWrite &file) {
    // Every signal waits until the new file is in place or gone again, so
    // that none ends the program between its naming and its rename.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    // On the disk before it takes the old file's name, so that a crash
    // leaves the old contents or the new, never an empty file.
    bool done = file.way == WriteWay::direct || fsync(file.fd) == 0;
    if (done && file.way == WriteWay::byRename) done = nameNewFile(file);
    int error = errno;
    if (!closeFile(file) && done) {
        done = false;
        error = errno;
    }
    if (done && file.way == WriteWay::byRename) {
        done = putInPlace(file);
        error = errno;
    }
    if (!done) removeName(file);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return done;
}

void abandonWrite(FileWrite &file) {
    const int error = errno;
    if (file.fd >= 0) closeFile(file);
    removeName(file);
    errno = error;
}

void removePendingTemporary() {
    if (pendingNamed) unlink(pendingPath);
}
