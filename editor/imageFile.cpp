#include "imageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
int openImageForReading(const std::string &path) {
    struct stat before {};
    if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return -1;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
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

// Where the image goes and how the new file is made to replace it.
struct SaveTarget {
    std::string path;       // the file to replace (a link is followed)
    std::string tempPath;   // the new contents, renamed over path at the end
    bool existed;
    struct stat old;
};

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

// An existing name must be a regular file that may be written, as a plain
// rewrite would demand; a link counts as the file it points to.
bool resolveTarget(const std::string &name, SaveTarget &target) {
    target.path = name;
    struct stat entry {};
    if (lstat(name.c_str(), &entry) != 0) {
        target.existed = false;
        return errno == ENOENT;
    }
    if (S_ISLNK(entry.st_mode)) {
        char *real = realpath(name.c_str(), nullptr);
        if (real == nullptr) return false;
        target.path = real;
        std::free(real);
    }
    if (stat(target.path.c_str(), &target.old) != 0 || !S_ISREG(target.old.st_mode)) return false;
    if (faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    target.existed = true;
    return true;
}

// The new contents go into a fresh file beside the target, so the target
// stays whole until the rename replaces it in one step.
int createTemporary(SaveTarget &target) {
    const std::string stem = directoryOf(target.path) + "/." + baseOf(target.path) + ".";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        target.tempPath = stem + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        const int fd = open(target.tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int createImageFile(SaveTarget &target) {
    std::string name;
    if (!diskName(name) || !resolveTarget(name, target)) return -1;
    const int fd = createTemporary(target);
    if (fd < 0) return -1;
    if (target.existed) {
        // Keep what the old file was: its permission bits, and its owner as far as allowed.
        if (fchmod(fd, target.old.st_mode & 07777) != 0) {
            close(fd);
            unlink(target.tempPath.c_str());
            return -1;
        }
        if (fchown(fd, target.old.st_uid, target.old.st_gid) != 0) {
            // Not allowed for an ordinary user; the file then belongs to the saver.
        }
    }
    return fd;
}

bool writeAll(int fd, const std::uint8_t *bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t put = write(fd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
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

// Flushes and closes the new file and puts it in place of the old one.
bool finishImageFile(int fd, const SaveTarget &target, bool keep) {
    bool ok = fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok && keep) ok = rename(target.tempPath.c_str(), target.path.c_str()) == 0;
    if (!ok || !keep) {
        unlink(target.tempPath.c_str());
        return ok;
    }
    syncDirectory(target.path);
    return true;
}

// The progress counts through the image, which then goes out in one write.
bool writeImage(int fd) {
    for (unsigned counter = 0; counter <= lastAddress; ++counter) showProgress(counter);
    return writeAll(fd, editorState.imageBuffer, imageSize);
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
    writeText("       <<   EPROM-Inhalt von \"" + editorState.fileName + "\" lesen...");
    editorState.pageStart = 0;
    editorState.quitFlag = false;
    editorState.loadAborted = false;
    std::string name;
    const int fd = diskName(name) ? openImageForReading(name) : -1;
    if (fd < 0) {
        clearToEol();
        writeText("> File nicht gefunden <");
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
    editorState.pageStart = 0;
    editorState.saved = false;
    editorState.modified = false;
}

void saveImage() {
    moveCursor(1, statusRow);
    clearToEol();
    askFileName("         Filename zum SCHREIBEN ? ");
    if (editorState.fileName.empty()) return;
    if (!confirm("Schreiben auf " + editorState.fileName + " : ")) return;
    writeText("       <<   EPROM-Inhalt auf \"" + editorState.fileName + "\" schreiben, Moment bitte...");
    writeChar(codeEnter);
    editorState.pageStart = 0;
    editorState.quitFlag = false;
    SaveTarget target{};
    const int fd = createImageFile(target);
    if (fd < 0) {
        reportError("Fehler REWRITE");
        return;
    }
    const bool written = writeImage(fd);
    if (!written) reportError("Fehler WRITE");
    const bool finished = finishImageFile(fd, target, written);
    if (!finished) reportError("Fehler CLOSE");
    showCount(lastAddress, " Bytes geschrieben...");
    editorState.pageStart = 0;
    // Only a file that is really on disk counts as editorState.saved; else quitting still asks.
    if (written && finished) {
        editorState.saved = true;
        editorState.modified = false;
    }
}
