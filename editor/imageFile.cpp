#include "imageFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"
#include "cp437.h"
#include "editorState.h"
#include "fieldEditor.h"
#include "keyCodes.h"
#include "screenKit.h"

namespace {

constexpr std::uint8_t nameFieldWidth = 12;
constexpr unsigned progressStep = 256;

// The name on disk: the field holds code page 437, the file system UTF-8.
bool diskName(std::string &path) {
    if (editorState.fileName.find('\0') != std::string::npos) return false;
    path = cp437ToUtf8(editorState.fileName);
    return true;
}

void askFileName(const char *promptText) {
    writeText(promptText);
    editField(highlightColours, editorState.fileName, nameFieldWidth, normalColours);
    moveCursor(1, statusRow);
    clearToEol();
}

void showProgress(unsigned counter) {
    if (counter % progressStep != 0) return;
    writeChar(codeEnter);
    writeChar('$');
    writeText(hex4(counter));
}

void reportError(const char *text) {
    writeText(text);
    writeLineEnd();
}

void showCount(unsigned lastByte, const char *what) {
    clearToEol();
    writeChar(codeEnter);
    writeText("         $");
    writeText(hex4(lastByte));
    writeText(what);
}

// ---- loading -------------------------------------------------------------

// What the file gave: its first bytes, and where its end lies for the loop.
struct LoadedFile {
    std::uint8_t bytes[imageSize];
    std::size_t count;     // bytes obtained from the start of the file
    std::size_t endsAt;    // a read position here or beyond is the end of the file
    bool readFailed;
};

// Only a regular file is an image: a directory, a FIFO or a device is not
// found, and opening it must never block or disturb it, so it is looked at
// before it is opened and checked again on the open descriptor.
// A regular file that exists but may not be read is told apart (`unreadable`).
int openImageForReading(const std::string &path, bool &unreadable) {
    unreadable = false;
    struct stat before {};
    if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return -1;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        unreadable = errno == EACCES || errno == EPERM;
        return -1;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

void readFileStart(int fd, LoadedFile &file) {
    file.count = 0;
    file.readFailed = false;
    while (file.count < imageSize) {
        const ssize_t got = read(fd, file.bytes + file.count, imageSize - file.count);
        if (got > 0) {
            file.count += static_cast<std::size_t>(got);
        } else if (got == 0) {
            file.endsAt = file.count;
            return;
        } else if (errno != EINTR) {
            // The bytes beyond cannot be read; they fail one by one and the
            // loop runs on to the end of the image, as with a bad sector.
            file.readFailed = true;
            file.endsAt = imageSize + 1;
            return;
        }
    }
    file.endsAt = imageSize;
}

LoadedFile loadedFile;

// Moves the bytes into the image one at a time, so that a key can pause or
// abort the load between any two of them.
unsigned transferIntoImage(const LoadedFile &file, bool &readError) {
    unsigned counter = 0;
    std::size_t position = 0;
    readError = false;
    do {
        if (counter < file.count) {
            editorState.imageBuffer[counter] = file.bytes[counter];
            position = counter + 1;
        } else {
            readError = true;
        }
        showProgress(counter);
        ++counter;
        checkAbort();
    } while (counter <= lastAddress && !editorState.loadAborted && position < file.endsAt);
    return counter;
}

// ---- saving --------------------------------------------------------------

// A save keeps what the file is: a plain file of the saver's own, alone
// under its name in a folder the saver may write, is replaced in one step
// by a complete new file (rename); any other file (hard links, another
// owner, a folder that cannot take a new name) is rewritten in place, so
// that its links, owner, group and mode stay. A link is followed, and a
// missing target is created.
struct SaveTarget {
    std::string path;       // the file itself, links followed
    bool exists;
    struct stat old;
    bool replace;           // by rename, else in place
};

// Where an error came from, for the line that tells the user.
struct SaveError {
    int reason;             // errno, 0: none
};

void noteError(SaveError &error) {
    if (error.reason == 0) error.reason = errno != 0 ? errno : EIO;
}

std::string directoryOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of links to the name of the file itself, which need not exist.
bool followLinks(std::string &path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat entry {};
        if (lstat(path.c_str(), &entry) != 0) return errno == ENOENT;
        if (!S_ISLNK(entry.st_mode)) return true;
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0) return false;
        target[length] = '\0';
        if (target[0] == '/') path = target;
        else path = directoryOf(path) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

bool resolveTarget(const std::string &name, SaveTarget &target) {
    target.path = name;
    if (!followLinks(target.path)) return false;
    target.exists = stat(target.path.c_str(), &target.old) == 0;
    if (!target.exists) {
        if (errno != ENOENT) return false;
        target.replace = true;
        return true;
    }
    if (!S_ISREG(target.old.st_mode)) {
        errno = S_ISDIR(target.old.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    target.replace = target.old.st_nlink == 1 && target.old.st_uid == geteuid() &&
                     faccessat(AT_FDCWD, directoryOf(target.path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    return true;
}

// The names a save gives its new file for the moment between link and rename.
constexpr const char *temporarySuffix = ".tmp";

std::string temporaryName(const SaveTarget &target, unsigned attempt) {
    return directoryOf(target.path) + "/." + baseOf(target.path) + "." + std::to_string(getpid()) + "-" +
           std::to_string(attempt) + temporarySuffix;
}

// ".NAME.PID-N.tmp" of a process that no longer runs, and the saver's own.
bool isStaleTemporary(const std::string &entry, const std::string &folder) {
    if (entry.size() < 8 || entry[0] != '.') return false;
    if (entry.compare(entry.size() - 4, 4, temporarySuffix) != 0) return false;
    const std::size_t dash = entry.rfind('-');
    const std::size_t dot = entry.rfind('.', dash == std::string::npos ? 0 : dash);
    if (dash == std::string::npos || dot == std::string::npos || dot == 0) return false;
    const std::string pid = entry.substr(dot + 1, dash - dot - 1);
    const std::string attempt = entry.substr(dash + 1, entry.size() - 4 - dash - 1);
    auto digits = [](const std::string &text) {
        return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(pid) || !digits(attempt)) return false;
    const pid_t owner = static_cast<pid_t>(std::stol(pid));
    if (owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) return false;
    struct stat info {};
    const std::string path = folder + "/" + entry;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

// A save cut off between link and rename (a kill) left a named file behind.
void removeStaleTemporaries(const std::string &folder) {
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent *entry = readdir(dir)) {
        if (isStaleTemporary(entry->d_name, folder)) unlink((folder + "/" + entry->d_name).c_str());
    }
    closedir(dir);
}

// The owner and group first, as changing them clears the setuid and setgid bits.
bool takeOverIdentity(int fd, const SaveTarget &target) {
    if (!target.exists) return true;
    if (fchown(fd, target.old.st_uid, target.old.st_gid) != 0) return false;
    return fchmod(fd, target.old.st_mode & 07777) == 0;
}

// A file without a name until it is complete; a named one where the file
// system has no unnamed files.
int createNewFile(const SaveTarget &target, std::string &tempPath) {
    const mode_t mode = 0666;
    // The unnamed file is given its name through /proc; without /proc it could never get one.
    const bool canName = access("/proc/self/fd", X_OK) == 0;
    const int fd = canName ? open(directoryOf(target.path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
    if (fd >= 0) {
        tempPath.clear();
        return fd;
    }
    if (canName && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        tempPath = temporaryName(target, attempt);
        const int named = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (named >= 0 || errno != EEXIST) return named;
    }
    return -1;
}

bool writeAll(int fd, const std::uint8_t *bytes, std::size_t count, off_t at) {
    while (count > 0) {
        const ssize_t put = pwrite(fd, bytes, count, at);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += put;
        at += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

// The rename must last too: the directory entry is flushed as well.
void syncDirectory(const std::string &path) {
    const int fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The unnamed file gets a name beside the target (while it is still open).
bool nameNewFile(int fd, const SaveTarget &target, std::string &tempPath) {
    if (!tempPath.empty()) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(target, attempt);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempPath = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// The complete, closed new file takes the target's name in one step.
bool replaceTarget(const SaveTarget &target, std::string &tempPath) {
    if (rename(tempPath.c_str(), target.path.c_str()) != 0) return false;
    tempPath.clear();
    syncDirectory(target.path);
    return true;
}

// The write of the new contents and its flush, for both ways of saving.
bool writeContents(int fd, SaveError &error) {
    if (!writeAll(fd, editorState.imageBuffer, imageSize, 0) || ftruncate(fd, imageSize) != 0) {
        noteError(error);
        return false;
    }
    return true;
}

// Room for the whole image is asked for first, so a full disk refuses the
// save before a byte of the old contents is overwritten.
bool reserveRoom(int fd) {
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, imageSize) == 0) return true;
    return errno == EOPNOTSUPP || errno == ENOSYS;
}

// The ways a save ends, for the lines on the status row.
enum class SaveEnd { notCreated, writeFailed, closeFailed, done };

SaveEnd saveInPlace(const SaveTarget &target, SaveError &error) {
    const int fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        noteError(error);
        return SaveEnd::notCreated;
    }
    for (unsigned counter = 0; counter <= lastAddress; ++counter) showProgress(counter);
    const bool written = reserveRoom(fd) ? writeContents(fd, error) : (noteError(error), false);
    const bool finished = written && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (written && (!finished || !closed)) noteError(error);
    if (!written) return SaveEnd::writeFailed;
    return finished && closed ? SaveEnd::done : SaveEnd::closeFailed;
}

SaveEnd saveByRename(const SaveTarget &target, SaveError &error) {
    std::string tempPath;
    const int fd = createNewFile(target, tempPath);
    if (fd < 0) {
        noteError(error);
        return SaveEnd::notCreated;
    }
    if (!takeOverIdentity(fd, target)) {
        // The group cannot be kept on a new file: then the file itself is rewritten.
        close(fd);
        if (!tempPath.empty()) unlink(tempPath.c_str());
        return saveInPlace(target, error);
    }
    for (unsigned counter = 0; counter <= lastAddress; ++counter) showProgress(counter);
    bool written = writeContents(fd, error);
    bool finished = written;
    if (finished && fsync(fd) != 0) finished = false;
    if (finished && !nameNewFile(fd, target, tempPath)) finished = false;
    if (close(fd) != 0) finished = false;
    if (finished && !replaceTarget(target, tempPath)) finished = false;
    if (written && !finished) noteError(error);
    if (!tempPath.empty()) unlink(tempPath.c_str());
    if (!written) return SaveEnd::writeFailed;
    return finished ? SaveEnd::done : SaveEnd::closeFailed;
}

SaveEnd saveImageFile(SaveError &error) {
    std::string name;
    SaveTarget target{};
    errno = 0;
    if (!diskName(name)) {
        errno = EINVAL;
        noteError(error);
        return SaveEnd::notCreated;
    }
    if (!resolveTarget(name, target)) {
        noteError(error);
        return SaveEnd::notCreated;
    }
    removeStaleTemporaries(directoryOf(target.path));
    return target.replace ? saveByRename(target, error) : saveInPlace(target, error);
}

// The line under a failed save says that the file was not written, and why.
void showNothingWritten(const SaveError &error) {
    clearToEol();
    writeChar(codeEnter);
    writeText("         Nichts geschrieben: ");
    writeText(std::strerror(error.reason));
}

}  // namespace

void checkAbort() {
    if (!keyWaiting()) return;
    EditorState &s = editorState;
    s.lastKey = readKey();
    s.loadAborted = s.lastKey == codeEscape;
    if (s.loadAborted) return;
    s.lastKey = readKey();
    s.loadAborted = s.lastKey == codeEscape;
}

void loadImage() {
    moveCursor(1, statusRow);
    askFileName("         Filename zum LESEN ? ");
    if (editorState.fileName.empty()) return;
    if (!confirm("FILE EINLESEN VON " + editorState.fileName + " : ")) return;
    readNamedImage();
}

void readNamedImage() {
    EditorState &s = editorState;
    writeText("       <<   EPROM-Inhalt von \"" + s.fileName + "\" lesen...");
    s.pageStart = 0;
    s.quitFlag = false;
    s.loadAborted = false;
    std::string name;
    bool unreadable = false;
    const int fd = diskName(name) ? openImageForReading(name, unreadable) : -1;
    if (fd < 0) {
        clearToEol();
        writeText(unreadable ? "> Kein Lesezugriff <" : "> File nicht gefunden <");
        writeChar(codeBell);
        writeLineEnd();
        return;
    }
    readFileStart(fd, loadedFile);
    bool readError = false;
    const unsigned counter = transferIntoImage(loadedFile, readError);
    if (readError) reportError("Fehler READ");
    if (close(fd) != 0) reportError("Fehler CLOSE");
    showCount(counter - 1, " Bytes eingelesen...");
    s.pageStart = 0;
    s.saved = false;
    s.modified = false;
}

void saveImage() {
    EditorState &s = editorState;
    moveCursor(1, statusRow);
    clearToEol();
    askFileName("         Filename zum SCHREIBEN ? ");
    if (s.fileName.empty()) return;
    if (!confirm("Schreiben auf " + s.fileName + " : ")) return;
    writeText("       <<   EPROM-Inhalt auf \"" + s.fileName + "\" schreiben, Moment bitte...");
    writeChar(codeEnter);
    s.pageStart = 0;
    s.quitFlag = false;
    SaveError error{0};
    const SaveEnd end = saveImageFile(error);
    if (end == SaveEnd::notCreated) reportError("Fehler REWRITE");
    if (end == SaveEnd::writeFailed) reportError("Fehler WRITE");
    if (end == SaveEnd::closeFailed) reportError("Fehler CLOSE");
    if (end != SaveEnd::done) {
        // The old file is as it was: no count of bytes that never arrived.
        showNothingWritten(error);
        return;
    }
    showCount(lastAddress, " Bytes geschrieben...");
    s.pageStart = 0;
    s.saved = true;
    s.modified = false;
}
