#include "outputFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "fileReplace.h"

namespace {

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
    FileWrite file{};
    if (!findTarget(path, file.target)) return cannotWrite(path, reason(errno), problem);
    const WriteTarget &target = file.target;
    if (target.exists && target.old.st_dev == keepDevice && target.old.st_ino == keepInode) {
        problem = path + ": ist das gelesene Bild selbst und wird nicht überschrieben";
        return false;
    }
    if (!beginWrite(file)) return cannotWrite(path, reason(errno), problem);
    if (writeContents(file, bytes.data(), bytes.size()) && finishWrite(file)) return true;
    const int error = errno;
    abandonWrite(file);
    return cannotWrite(path, reason(error), problem);
}
