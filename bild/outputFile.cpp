/*
 * Hands the bytes to writeOutputFile with the input's device and inode as the file to spare, and
 * turns each outcome other than success into a German message.
 */
#include "bild/outputFile.h"

#include <cerrno>
#include <cstring>

#include "common/imageIo.h"

namespace vikoran::bild {

namespace {

// Common causes get a German text; the rest fall back to the system's own wording.
std::string reason(int error) {
    if (error == EACCES || error == EPERM) return "kein Schreibrecht";
    if (error == ENOENT) return "Ordner nicht gefunden";
    if (error == ENOSPC) return "kein Platz mehr";
    if (error == EROFS) return "nur lesbar eingehängt";
    if (error == ENOTDIR) return "ein Teil des Pfades ist kein Ordner";
    if (error == EISDIR) return "ist ein Ordner";
    return std::strerror(error);
}

bool cannotWrite(const std::string &path, const std::string &why, std::string &problem) {
    problem = path + ": kann nicht geschrieben werden (" + why + ")";
    return false;
}

}  // namespace

bool replaceFile(const std::string &path, const std::vector<std::uint8_t> &bytes, std::uint64_t keepDevice,
                 std::uint64_t keepInode, std::string &problem) {
    OutputRules rules;
    rules.keepsInput = true;
    rules.inputDevice = keepDevice;
    rules.inputInode = keepInode;
    const OutputEnd end = writeOutputFile(path, bytes.data(), bytes.size(), rules);
    if (end == OutputEnd::written) return true;
    if (end == OutputEnd::isInput) {
        problem = path + ": ist das gelesene Bild selbst und wird nicht überschrieben";
        return false;
    }
    // errno still holds the cause from writeOutputFile, so no other call may come between that one
    // and this.
    return cannotWrite(path, reason(errno), problem);
}

}  // namespace vikoran::bild
