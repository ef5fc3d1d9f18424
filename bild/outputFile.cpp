#include "outputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string directoryOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason(int error) {
    if (error == EACCES || error == EPERM) return "kein Schreibrecht";
    if (error == ENOENT) return "Ordner nicht gefunden";
    if (error == ENOSPC) return "kein Platz mehr";
    if (error == EROFS) return "nur lesbar eingehängt";
    if (error == ENOTDIR) return "ein Teil des Pfades ist kein Ordner";
    if (error == EISDIR) return "ist ein Ordner";
    return std::strerror(error);
}

bool writeAll(int fd, const std::uint8_t *bytes, std::size_t count) {
    while (count > 0) {
        ssize_t put = write(fd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

// The file to replace: a link counts as what it points to.
bool resolveTarget(const std::string &path, std::string &target, struct stat &old, bool &existed,
                   std::string &problem) {
    target = path;
    existed = false;
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0) {
        if (errno == ENOENT) return true;
        problem = path + ": kann nicht geschrieben werden (" + reason(errno) + ")";
        return false;
    }
    if (S_ISLNK(entry.st_mode)) {
        char *real = realpath(path.c_str(), nullptr);
        if (!real) {
            problem = path + ": kann nicht geschrieben werden (Verweis ins Leere)";
            return false;
        }
        target = real;
        std::free(real);
    }
    if (stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        problem = path + ": kann nicht geschrieben werden (keine gewöhnliche Datei)";
        return false;
    }
    existed = true;
    return true;
}

// A fresh file beside the target. An unnamed one first, which vanishes by
// itself if the program is killed before it is complete.
int createTemporary(const std::string &target, bool &unnamed, std::string &tempPath) {
    const std::string dir = directoryOf(target);
    int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    unnamed = fd >= 0;
    if (unnamed) return fd;
    const std::string stem = dir + "/." + baseOf(target) + ".";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        tempPath = stem + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the unnamed file a name beside the target, for the rename.
bool nameTemporary(int fd, const std::string &target, std::string &tempPath) {
    const std::string stem = directoryOf(target) + "/." + baseOf(target) + ".";
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        tempPath = stem + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempPath.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    tempPath.clear();  // no name of ours to remove
    return false;
}

// The rename must last too: the folder's entry is flushed as well.
void syncDirectory(const std::string &target) {
    const int fd = open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool replaceFile(const std::string &path, const std::vector<std::uint8_t> &bytes, std::uint64_t keepDevice,
                 std::uint64_t keepInode, std::string &problem) {
    std::string target;
    struct stat old {};
    bool existed = false;
    if (!resolveTarget(path, target, old, existed, problem)) return false;
    if (existed && old.st_dev == keepDevice && old.st_ino == keepInode) {
        problem = path + ": ist das gelesene Bild selbst und wird nicht überschrieben";
        return false;
    }
    bool unnamed = false;
    std::string tempPath;
    int fd = createTemporary(target, unnamed, tempPath);
    if (fd < 0) {
        problem = path + ": kann nicht geschrieben werden (" + reason(errno) + ")";
        return false;
    }
    bool ok = true;
    if (existed) {
        ok = fchmod(fd, old.st_mode & 07777) == 0;
        if (ok && fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only the owner may be kept by an ordinary user; the file is then the writer's.
        }
    }
    ok = ok && writeAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    int error = errno;
    if (ok && unnamed) {
        ok = nameTemporary(fd, target, tempPath);
        error = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(tempPath.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        if (!tempPath.empty()) unlink(tempPath.c_str());
        problem = path + ": kann nicht geschrieben werden (" + reason(error) + ")";
        return false;
    }
    syncDirectory(target);
    return true;
}
