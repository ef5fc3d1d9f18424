#include "imageInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string openProblem(const std::string &path, int error) {
    if (error == ENOENT) return path + ": Datei nicht gefunden";
    if (error == EACCES) return path + ": kein Leserecht";
    return path + ": kann nicht gelesen werden (" + std::strerror(error) + ")";
}

std::string kindProblem(const std::string &path, mode_t mode) {
    if (S_ISDIR(mode)) return path + ": ist ein Ordner";
    if (S_ISFIFO(mode)) return path + ": ist eine FIFO (benannte Pipe)";
    return path + ": ist keine gewöhnliche Datei";
}

// Reads up to count bytes; gives the number read, or -1.
long readAll(int fd, std::uint8_t *bytes, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = read(fd, bytes + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

}  // namespace

int openRegularFile(const std::string &path, std::string &problem) {
    // Opening without waiting, then looking at what was opened: a FIFO
    // without writer or a device never holds the program up.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = openProblem(path, errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = kindProblem(path, info.st_mode);
        close(fd);
        return -1;
    }
    return fd;
}

bool readImageFile(const std::string &path, bool lenient, ImageInput &image, std::string &problem,
                   std::string &warning) {
    const int fd = openRegularFile(path, problem);
    if (fd < 0) return false;
    struct stat info {};
    fstat(fd, &info);
    std::memset(image.bytes, 0, imageSize);
    long got = readAll(fd, image.bytes, imageSize);
    std::uint8_t extra = 0;
    long more = got == static_cast<long>(imageSize) ? readAll(fd, &extra, 1) : 0;
    int error = errno;
    close(fd);
    if (got < 0 || more < 0) {
        problem = openProblem(path, error);
        return false;
    }
    image.fileSize = static_cast<std::size_t>(info.st_size);
    image.device = info.st_dev;
    image.inode = info.st_ino;
    const bool rightSize = got == static_cast<long>(imageSize) && more == 0;
    if (rightSize) return true;
    const std::string size = more > 0 ? "länger als 8192 Bytes (" + std::to_string(info.st_size) + ")"
                                      : "nur " + std::to_string(got) + " Bytes lang";
    if (!lenient) {
        problem = path + ": ist " + size + ", ein Bild hat genau 8192 Bytes (--lenient liest es trotzdem)";
        return false;
    }
    warning = path + ": ist " + size + (more > 0 ? "; nur die ersten 8192 Bytes werden gelesen"
                                                 : "; der Rest gilt als dunkel");
    return true;
}
