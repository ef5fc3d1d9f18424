#include "editor/imageFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/cp437.h"
#include "common/imageIo.h"
#include "editor/console.h"
#include "editor/editorState.h"
#include "editor/fieldEditor.h"
#include "editor/keyCodes.h"
#include "editor/screenKit.h"

namespace vikoran::editor {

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
// found, and is never opened (imageIo.h). A regular file that exists but may
// not be read is told apart (`unreadable`).
bool openImage(const std::string &path, InputFile &input, bool &unreadable) {
    if (openInputFile(path, input)) return true;
    unreadable = S_ISREG(input.mode) && (input.error == EACCES || input.error == EPERM);
    return false;
}

// A read that fails leaves the bytes beyond to fail one by one: the loop
// runs on to the end of the image, as with a bad sector.
void readFileStart(InputFile &input, LoadedFile &file) {
    file.readFailed = !readInputStart(input, file.bytes, imageSize, file.count);
    file.endsAt = file.readFailed ? imageSize + 1 : file.count;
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

// The ways a save ends, for the lines on the status row.
enum class SaveEnd { notCreated, writeFailed, closeFailed, done };

// The progress runs once the file is ready to take the image.
void showSaveProgress() {
    for (unsigned counter = 0; counter <= lastAddress; ++counter) showProgress(counter);
}

SaveEnd saveImageFile(SaveError &error) {
    std::string name;
    errno = 0;
    if (!diskName(name)) {
        errno = EINVAL;
        noteError(error);
        return SaveEnd::notCreated;
    }
    // Only a regular file, or none yet, takes an image.
    OutputRules rules;
    rules.over = WriteOver::regularFile;
    rules.ready = showSaveProgress;
    const OutputEnd end = writeOutputFile(name, editorState.imageBuffer, imageSize, rules);
    if (end != OutputEnd::written) noteError(error);
    if (end == OutputEnd::written) return SaveEnd::done;
    if (end == OutputEnd::notWritten) return SaveEnd::writeFailed;
    if (end == OutputEnd::notFinished) return SaveEnd::closeFailed;
    return SaveEnd::notCreated;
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
    InputFile input;
    if (!diskName(name) || !openImage(name, input, unreadable)) {
        clearToEol();
        writeText(unreadable ? "> Kein Lesezugriff <" : "> File nicht gefunden <");
        writeChar(codeBell);
        writeLineEnd();
        return false;
    }
    readFileStart(input, s.loadedFile);
    bool readError = false;
    const unsigned counter = transferIntoImage(s.loadedFile, readError);
    if (readError) reportError("Fehler READ");
    if (!closeInputFile(input)) reportError("Fehler CLOSE");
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
    OutputRules rules;
    rules.over = WriteOver::nothing;
    return writeOutputFile(name, editorState.imageBuffer, imageSize, rules) == OutputEnd::written;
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

}  // namespace vikoran::editor
