#include "imageFile.h"

#include <fcntl.h>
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
#include "fileReplace.h"
#include "keyCodes.h"
#include "screenKit.h"

namespace {

constexpr unsigned progressStep = 256;

// The name on disk: the field holds code page 437, the file system UTF-8.
bool diskName(std::string &path) {
    if (editorState.fileName.find('\0') != std::string::npos) return false;
    path = cp437ToUtf8(editorState.fileName);
    return true;
}

// The name becomes the image's once the field is left: until then a run
// ended from outside keeps the image under the name it had. False when the
// run was aborted in the field.
bool askFileName(const char *promptText) {
    writeText(promptText);
    std::string name = editorState.fileName;
    editField(highlightColours, name, nameFieldWidth, normalColours);
    if (editorState.aborted) return false;
    editorState.fileName = name;
    moveCursor(1, statusRow);
    clearToEol();
    return true;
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

// Where an error came from, for the line that tells the user.
struct SaveError {
    int reason;             // errno, 0: none
};

void noteError(SaveError &error) {
    if (error.reason == 0) error.reason = errno != 0 ? errno : EIO;
}

// Only a regular file, or none yet, takes an image.
bool isRegularOrMissing(const WriteTarget &target) {
    if (!target.exists || S_ISREG(target.old.st_mode)) return true;
    errno = S_ISDIR(target.old.st_mode) ? EISDIR : EINVAL;
    return false;
}

// The ways a save ends, for the lines on the status row.
enum class SaveEnd { notCreated, writeFailed, closeFailed, done };

SaveEnd saveImageFile(SaveError &error) {
    std::string name;
    FileWrite file{};
    errno = 0;
    if (!diskName(name)) {
        errno = EINVAL;
        noteError(error);
        return SaveEnd::notCreated;
    }
    if (!findTarget(name, file.target) || !isRegularOrMissing(file.target) || !beginWrite(file)) {
        noteError(error);
        return SaveEnd::notCreated;
    }
    for (unsigned counter = 0; counter <= lastAddress; ++counter) showProgress(counter);
    if (!writeContents(file, editorState.imageBuffer, imageSize)) {
        noteError(error);
        abandonWrite(file);
        return SaveEnd::writeFailed;
    }
    if (!finishWrite(file)) {
        noteError(error);
        return SaveEnd::closeFailed;
    }
    return SaveEnd::done;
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

bool loadImage() {
    moveCursor(1, statusRow);
    if (!askFileName("         Filename zum LESEN ? ")) return false;
    if (editorState.fileName.empty()) return false;
    if (!confirm("FILE EINLESEN VON " + editorState.fileName + " : ")) return false;
    return readNamedImage();
}

bool readNamedImage() {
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
        return false;
    }
    readFileStart(fd, s.loadedFile);
    bool readError = false;
    const unsigned counter = transferIntoImage(s.loadedFile, readError);
    if (readError) reportError("Fehler READ");
    if (close(fd) != 0) reportError("Fehler CLOSE");
    showCount(counter - 1, " Bytes eingelesen...");
    s.pageStart = 0;
    s.saved = false;
    s.modified = false;
    return true;
}

void saveImage() {
    EditorState &s = editorState;
    moveCursor(1, statusRow);
    clearToEol();
    if (!askFileName("         Filename zum SCHREIBEN ? ")) return;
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
    imageSaved();
}

namespace {

constexpr unsigned keptCopiesTried = 1000;

// The first of NAME.save, NAME.save.1, ... that does not exist yet.
bool freeKeepName(const std::string &image, std::string &name) {
    for (unsigned n = 0; n < keptCopiesTried; ++n) {
        name = image;
        name += ".save";
        if (n > 0) {
            name += '.';
            name += std::to_string(n);
        }
        struct stat info {};
        if (lstat(name.c_str(), &info) != 0 && errno == ENOENT) return true;
    }
    errno = EEXIST;
    return false;
}

bool writeNewFile(const std::string &name) {
    FileWrite file{};
    if (!findTarget(name, file.target) || file.target.exists || !beginWrite(file)) {
        if (errno == 0) errno = EEXIST;
        return false;
    }
    if (!writeContents(file, editorState.imageBuffer, imageSize)) {
        const int reason = errno;
        abandonWrite(file);
        errno = reason;
        return false;
    }
    return finishWrite(file);
}

}  // namespace

// Beside the image; where its folder takes no new file (read-only, gone,
// full), in the home folder, so that the edits are not lost there either.
// On failure, the name and reason of the try beside the image.
bool keepUnsavedImage(std::string &written) {
    written.clear();
    if (!editorState.modified || editorState.saved) return true;
    std::string image;
    if (!diskName(image) || image.empty()) image = "ZEKROxx.ROM";
    errno = 0;
    if (freeKeepName(image, written) && writeNewFile(written)) return true;
    const std::string beside = written;
    const int reason = errno;
    const char *home = std::getenv("HOME");
    if (home && *home) {
        const std::size_t slash = image.rfind('/');
        const std::string inHome = std::string(home) + "/" + (slash == std::string::npos ? image : image.substr(slash + 1));
        errno = 0;
        if (freeKeepName(inHome, written) && writeNewFile(written)) return true;
    }
    written = beside;
    errno = reason;
    return false;
}
