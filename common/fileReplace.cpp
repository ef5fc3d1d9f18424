#include "common/fileReplace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

namespace vikoran {

namespace {

constexpr unsigned nameAttempts = 16;
// A new file's name is ".NAME" with this marker and the attempt's number
// after it, beside NAME: no other program names its files so.
constexpr const char *temporaryMarker = ".vikoran-neu-";

std::string folderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- signals held while a file changes ------------------------------------

// Every signal waits while the old file changes or the new one takes its
// place: the ending ones so that none cuts a write short, SIGXFSZ so that a
// limit on the size of files fails the write like a full disk.
sigset_t beforeHolding;
bool holding = false;

void holdSignals() {
    if (holding) return;
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &beforeHolding);
    holding = true;
}

// A write beyond the limit raised SIGXFSZ as well as failing; the failure
// is reported, so the signal that would end the program is dropped.
void dropFileSizeSignal() {
    sigset_t pending;
    if (sigpending(&pending) != 0 || sigismember(&pending, SIGXFSZ) != 1) return;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGXFSZ);
    const timespec now = {0, 0};
    sigtimedwait(&only, nullptr, &now);
}

// Lets the held signals come; errno becomes error.
void releaseSignals(int error) {
    if (holding) {
        if (error == EFBIG) dropFileSizeSignal();
        holding = false;
        sigprocmask(SIG_SETMASK, &beforeHolding, nullptr);
    }
    errno = error;
}

bool withinSizeLimit(std::size_t size) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    return true;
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

std::string temporaryName(const std::string &target, unsigned attempt) {
    return folderOf(target) + "/." + baseOf(target) + temporaryMarker + std::to_string(attempt);
}

bool temporaryNameFits(const std::string &target) {
    return baseOf(target).size() + 1 + std::strlen(temporaryMarker) + 2 <= NAME_MAX;
}

bool sameFileAt(int fd, const std::string &name) {
    struct stat opened {}, named {};
    return fstat(fd, &opened) == 0 && lstat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// A new file is locked for as long as it lives, so that the clean-up of
// another run tells it from one that a killed run left behind. False when
// such a clean-up holds it already: then it is that run's to remove.
bool lockNewFile(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// A run killed between naming its new file and the rename left it behind.
// Only the names this writer gives for this very target are looked at,
// never the whole folder, and only an unlocked regular file of our own
// with no other name is removed; nothing else is even opened.
bool mayBeOurs(const struct stat &info) {
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1;
}

void removeStaleTemporaries(const std::string &target) {
    for (unsigned attempt = 0; attempt < nameAttempts; ++attempt) {
        const std::string name = temporaryName(target, attempt);
        struct stat info {};
        if (lstat(name.c_str(), &info) != 0 || !mayBeOurs(info)) continue;
        const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        if (fstat(fd, &info) == 0 && mayBeOurs(info) && flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFileAt(fd, name))
            unlink(name.c_str());
        close(fd);
    }
}

// ---- extended attributes and access lists --------------------------------

// What read (a listxattr or getxattr of some kind) gives, sized to fit; a
// list is empty where the file system keeps no attributes.
template <typename Read> bool readSized(Read read, std::vector<char> &into, bool isList) {
    for (int tries = 0; tries < 5; ++tries) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) {
            into.clear();
            return isList && errno == ENOTSUP;
        }
        into.resize(static_cast<std::size_t>(size));
        const ssize_t got = read(into.data(), into.size());
        if (got >= 0) {
            into.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
    }
    return false;
}

bool listed(const std::vector<char> &names, const char *name) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1)
        if (std::strcmp(&names[at], name) == 0) return true;
    return false;
}

// Every extended attribute of the old file, its access list among them, on
// the new one, and none that the old one lacks (a folder's default access
// list gives a new file a list of its own).
bool copyAttributes(const std::string &from, int to) {
    std::vector<char> names, value, present;
    if (!readSized([&](char *b, std::size_t n) { return listxattr(from.c_str(), b, n); }, names, true)) return false;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const char *name = &names[at];
        if (!readSized([&](char *b, std::size_t n) { return getxattr(from.c_str(), name, b, n); }, value, false) ||
            fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return false;
    }
    if (!readSized([&](char *b, std::size_t n) { return flistxattr(to, b, n); }, present, true)) return false;
    for (std::size_t at = 0; at < present.size(); at += std::strlen(&present[at]) + 1)
        if (!listed(names, &present[at]) && fremovexattr(to, &present[at]) != 0) return false;
    return true;
}

// The flags that chattr sets (no dump, no access times, synchronous, ...):
// the new file must carry exactly the old one's, neither fewer nor those it
// inherits from its folder. A file that may only grow or not change at all
// is never replaced.
bool copyFlags(const std::string &from, int to) {
    const int old = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (old < 0) return false;
    int want = 0, have = 0;
    const bool known = ioctl(old, FS_IOC_GETFLAGS, &want) == 0;
    const int error = errno;
    close(old);
    if (!known) return error == ENOTTY || error == ENOTSUP || error == EINVAL;  // no such flags here
    if ((want & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0 || ioctl(to, FS_IOC_GETFLAGS, &have) != 0) return false;
    if ((have & FS_FL_USER_MODIFIABLE) == (want & FS_FL_USER_MODIFIABLE)) return true;
    int set = (have & ~FS_FL_USER_MODIFIABLE) | (want & FS_FL_USER_MODIFIABLE);
    return ioctl(to, FS_IOC_SETFLAGS, &set) == 0 && ioctl(to, FS_IOC_GETFLAGS, &have) == 0 &&
           (have & FS_FL_USER_MODIFIABLE) == (want & FS_FL_USER_MODIFIABLE);
}

// ---- the ways ------------------------------------------------------------

// A folder that only grows (chattr +a) takes a new name but lets none be
// renamed over or removed again.
bool folderOnlyGrows(const std::string &folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const bool known = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return known && (flags & FS_APPEND_FL) != 0;
}

bool mayReplace(const WriteTarget &target) {
    if (!temporaryNameFits(target.path)) return false;
    if (!target.exists) return true;
    const std::string folder = folderOf(target.path);
    return !target.throughProc && target.old.st_nlink == 1 && target.old.st_uid == geteuid() &&
           faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 && !folderOnlyGrows(folder);
}

// The new file is made with no access for others; a file that replaces
// none gets what a file created plainly would.
mode_t newFileMode(const FileWrite &file) {
    return file.target.exists ? 0600 : 0666;
}

// A file without a name until it is complete, which vanishes by itself if
// the writer is killed; a named one where the file system has no unnamed files.
bool openNewFile(FileWrite &file) {
    const std::string &target = file.target.path;
    // The unnamed file is given its name through /proc; without /proc it could never get one.
    const bool canName = access("/proc/self/fd", X_OK) == 0;
    file.fd = canName ? open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, newFileMode(file)) : -1;
    if (file.fd >= 0) {
        lockNewFile(file.fd);
        return true;
    }
    if (canName && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    for (unsigned attempt = 0; attempt < nameAttempts; ++attempt) {
        const std::string name = temporaryName(target, attempt);
        if (!makeName(file, name, [&] {
                file.fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode(file));
                return file.fd >= 0;
            })) {
            if (errno != EEXIST) return false;
            continue;
        }
        if (lockNewFile(file.fd) && sameFileAt(file.fd, name)) return true;
        // Another run's clean-up took it before it was locked: not ours to remove any more.
        close(file.fd);
        file.fd = -1;
        forgetName(file);
    }
    errno = EEXIST;
    return false;
}

// The owner and group first, as changing them clears the setuid and setgid
// bits; then the mode, the attributes with the access list, whose mask the
// mode's group bits are, and the flags. The new file must end exactly as
// the old one.
bool takeOverIdentity(const FileWrite &file) {
    const WriteTarget &target = file.target;
    if (!target.exists) return true;
    if (fchown(file.fd, target.old.st_uid, target.old.st_gid) != 0) return false;
    if (fchmod(file.fd, target.old.st_mode & 07777) != 0) return false;
    if (!copyAttributes(target.path, file.fd) || !copyFlags(target.path, file.fd)) return false;
    struct stat now {};
    return fstat(file.fd, &now) == 0 && now.st_mode == target.old.st_mode && now.st_uid == target.old.st_uid &&
           now.st_gid == target.old.st_gid;
}

// Two runs rewriting one file in place at once would mix their contents
// and lengths, so each holds a lock on the file itself until it is done;
// a run waits a few seconds for another's, then gives up.
bool lockInPlace(int fd) {
    for (int tries = 0; tries < 1500; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return true;  // no locks on this file system
        const timespec pause = {0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    errno = EWOULDBLOCK;
    return false;
}

// Read and write where it may, so that the old bytes can prove the room and be put back.
bool openInPlace(FileWrite &file) {
    file.way = WriteWay::inPlace;
    file.fd = open(file.target.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0 && errno == EACCES) file.fd = open(file.target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) return false;
    if (lockInPlace(file.fd)) return true;
    close(file.fd);
    file.fd = -1;
    errno = EWOULDBLOCK;
    return false;
}

// A socket cannot be opened by its /proc name, only its descriptor be used.
int ownDescriptor(const std::string &name) {
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string &prefix : {std::string("/proc/self/fd/"), std::string("/dev/fd/"), own}) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string number = name.substr(prefix.size());
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return fcntl(std::stoi(number), F_DUPFD_CLOEXEC, 0);
    }
    return -1;
}

// Neither created nor emptied: what is opened here has no contents to lose.
bool openDirect(FileWrite &file, const std::string &name) {
    file.way = WriteWay::direct;
    file.temporary.clear();
    file.fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0 && errno == ENXIO) file.fd = ownDescriptor(name);
    if (file.fd < 0) return false;
    struct stat opened {};
    if (fstat(file.fd, &opened) == 0 && !S_ISREG(opened.st_mode)) return true;
    // The name became a regular file meanwhile: that one is written by the ordinary rules.
    close(file.fd);
    file.fd = -1;
    if (!findTarget(name, file.target)) return false;
    if (file.target.exists && !S_ISREG(file.target.old.st_mode)) {
        errno = EAGAIN;
        return false;
    }
    return beginWrite(file);
}

bool closeFile(FileWrite &file) {
    const int fd = file.fd;
    file.fd = -1;
    return close(fd) == 0;
}

// at < 0: at the file's own position.
bool writeAll(int fd, const std::uint8_t *bytes, std::size_t size, off_t at) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = at >= 0 ? pwrite(fd, bytes + done, size - done, at + static_cast<off_t>(done))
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

bool readAll(int fd, std::uint8_t *bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Whether the file system has blocks free for growth bytes more (with a few
// for the blocks that map them); a full disk is refused before anything
// changes, though only the write itself proves the room.
bool roomLooksFree(int fd, std::size_t growth) {
    struct statvfs disk {};
    // A file system that tells no sizes (some FUSE ones) is left to the write.
    if (growth == 0 || fstatvfs(fd, &disk) != 0 || disk.f_frsize == 0 || disk.f_blocks == 0) return true;
    const unsigned long long blocks = geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    const unsigned long long needed = (growth + disk.f_frsize - 1) / disk.f_frsize + 3 + growth / disk.f_frsize / 64;
    if (blocks >= needed) return true;
    errno = ENOSPC;
    return false;
}

// Room for all of the new contents is proved before a byte of the old ones
// changes where the file system grants it. Where it grants none, the old
// bytes are written over themselves onto the disk (which fills any hole):
// then putting them back needs no block that is not the file's already, so
// a full disk beyond the old end is undone by the old bytes and length.
// The file never shows more than its old or its new contents on the way,
// so that a run killed outright leaves one or the other whole.
bool claimRoom(int fd, std::size_t size, const std::vector<std::uint8_t> &old, bool oldKnown, bool &granted) {
    granted = size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0;
    if (granted) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return false;
    if (!oldKnown) {
        errno = EOPNOTSUPP;
        return false;
    }
    return roomLooksFree(fd, size - old.size()) && writeAll(fd, old.data(), old.size(), 0) && fdatasync(fd) == 0;
}

// A write into a file drops its capabilities, and one by anyone but an
// administrator its setuid and setgid bits: they go back where the writer
// may set them (the owner the bits, an administrator the capabilities).
constexpr const char *capabilityName = "security.capability";

struct Privileges {
    mode_t mode;
    bool capable;
    std::vector<char> capability;
};

Privileges privilegesOf(int fd, const struct stat &was) {
    Privileges privileges{was.st_mode, false, {}};
    privileges.capable = readSized(
        [&](char *b, std::size_t n) { return fgetxattr(fd, capabilityName, b, n); }, privileges.capability, false);
    return privileges;
}

void putBackPrivileges(int fd, const Privileges &privileges) {
    const int error = errno;
    if (privileges.capable && fgetxattr(fd, capabilityName, nullptr, 0) < 0)
        fsetxattr(fd, capabilityName, privileges.capability.data(), privileges.capability.size(), 0);
    struct stat now {};
    if (fstat(fd, &now) == 0 && now.st_mode != privileges.mode) fchmod(fd, privileges.mode & 07777);
    errno = error;
}

// After a failure in place the old bytes, length and times go back.
void restoreOld(int fd, const std::vector<std::uint8_t> &old, bool oldKnown, const struct stat &was) {
    const int error = errno;
    if (oldKnown) writeAll(fd, old.data(), old.size(), 0);
    if (ftruncate(fd, was.st_size) == 0) fdatasync(fd);
    const timespec times[2] = {was.st_atim, was.st_mtim};
    futimens(fd, times);
    errno = error;
}

// Without room granted, a full disk may show only once the new bytes go
// onto it: that is before the file is cut to its new length, while the
// old bytes can still be put back.
bool writeInPlace(FileWrite &file, const std::uint8_t *bytes, std::size_t size) {
    struct stat was {};
    if (fstat(file.fd, &was) != 0) return false;
    std::vector<std::uint8_t> old(std::min(size, static_cast<std::size_t>(was.st_size)));
    const bool oldKnown = readAll(file.fd, old.data(), old.size());
    bool granted = false;
    if (claimRoom(file.fd, size, old, oldKnown, granted) && writeAll(file.fd, bytes, size, 0) &&
        (granted || fdatasync(file.fd) == 0) && ftruncate(file.fd, static_cast<off_t>(size)) == 0)
        return true;
    restoreOld(file.fd, old, oldKnown, was);
    return false;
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

// A /proc link whose text names no file of its own, or another one: a pipe
// ("pipe:[7]"), a socket, a deleted file ("/x/a.rom (deleted)"). Such a
// link is the open file itself; file tells what that is.
bool isOpenFileLink(const std::string &link, const std::string &text, struct stat &file) {
    if (stat(link.c_str(), &file) != 0) return false;  // a link to a missing file: created where its text says
    struct stat named {};
    return stat(text.c_str(), &named) != 0 || named.st_dev != file.st_dev || named.st_ino != file.st_ino;
}

}  // namespace

bool findTarget(const std::string &name, WriteTarget &target) {
    target.path = name;
    target.throughProc = false;
    target.exists = false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat entry {};
        if (lstat(target.path.c_str(), &entry) != 0) return errno == ENOENT;
        if (!S_ISLNK(entry.st_mode)) {
            target.exists = stat(target.path.c_str(), &target.old) == 0;
            return target.exists || errno == ENOENT;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(target.path.c_str(), link, sizeof link - 1);
        if (length < 0) return false;
        const std::string text(link, static_cast<std::size_t>(length));
        const std::string next = text[0] == '/' ? text : folderOf(target.path) + "/" + text;
        if (isOpenFileLink(target.path, next, target.old)) {
            target.exists = true;
            target.throughProc = true;
            return true;
        }
        target.path = next;
    }
    errno = ELOOP;
    return false;
}

bool beginDirectWrite(FileWrite &file, const std::string &name) {
    return openDirect(file, name);
}

bool beginWrite(FileWrite &file) {
    const WriteTarget &target = file.target;
    file.fd = -1;
    file.temporary.clear();
    if (target.exists && S_ISDIR(target.old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (target.exists && !S_ISREG(target.old.st_mode)) return openDirect(file, target.path);
    if (target.exists && faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    if (!target.throughProc) removeStaleTemporaries(target.path);
    if (!target.exists && folderOnlyGrows(folderOf(target.path))) {
        errno = EPERM;  // a new file there could not lose its name again after a failure
        return false;
    }
    if (!mayReplace(target)) return openInPlace(file);
    file.way = WriteWay::byRename;
    if (!openNewFile(file)) return false;
    if (takeOverIdentity(file)) return true;
    // The group, the mode or an attribute cannot be kept on a new file: then the file itself is rewritten.
    abandonWrite(file);
    return openInPlace(file);
}

bool writeContents(FileWrite &file, const std::uint8_t *bytes, std::size_t size) {
    if (file.way == WriteWay::direct) return writeAll(file.fd, bytes, size, -1);
    if (!withinSizeLimit(size)) return false;
    holdSignals();
    struct stat was {};
    if (fstat(file.fd, &was) != 0) {
        releaseSignals(errno);
        return false;
    }
    // The new file took over the old one's bits and capabilities already; the write must not take them.
    const Privileges privileges = privilegesOf(file.fd, was);
    const bool done = file.way == WriteWay::inPlace
                          ? writeInPlace(file, bytes, size)
                          : writeAll(file.fd, bytes, size, 0) && ftruncate(file.fd, static_cast<off_t>(size)) == 0;
    putBackPrivileges(file.fd, privileges);
    // In place the signals wait on until the contents are on the disk.
    if (!done || file.way != WriteWay::inPlace) releaseSignals(errno);
    return done;
}

bool finishWrite(FileWrite &file) {
    // Every signal waits until the new file is in place or gone again, so
    // that none ends the program between its naming and its rename.
    holdSignals();
    // On the disk before it takes the old file's name, so that a crash
    // leaves the old contents or the new, never an empty file.
    bool done = file.way == WriteWay::direct || fsync(file.fd) == 0;
    if (done && file.way == WriteWay::byRename) done = nameNewFile(file);
    // The lock goes with the new file's last descriptor: this one keeps it
    // until the name is gone, renamed or removed, so that no other run's
    // clean-up takes the new file meanwhile.
    const int lock = file.way == WriteWay::byRename ? fcntl(file.fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (file.way == WriteWay::byRename && lock < 0) done = false;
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
    if (lock >= 0) close(lock);
    releaseSignals(done ? 0 : error);
    return done;
}

void abandonWrite(FileWrite &file) {
    const int error = errno;
    removeName(file);  // while the new file is still locked
    if (file.fd >= 0) closeFile(file);
    releaseSignals(error);
}

void removePendingTemporary() {
    if (pendingNamed) unlink(pendingPath);
}

}  // namespace vikoran
