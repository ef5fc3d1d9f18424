#include "common/imageIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "common/endingSignals.h"
#include "common/fileReplace.h"

namespace vikoran {

// ---- reading -------------------------------------------------------------

namespace {

// Opening one of these could wait or disturb it (a tape rewinds, a serial
// line drops): it is refused on a look at its name.
bool refusedUnopened(mode_t mode) {
    return S_ISDIR(mode) || S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

bool failed(InputFile &file) {
    file.error = errno;
    return false;
}

}  // namespace

bool openInputFile(const std::string &path, InputFile &file) {
    file = InputFile();
    struct stat named {};
    if (stat(path.c_str(), &named) != 0) return failed(file);
    file.mode = named.st_mode;
    if (refusedUnopened(named.st_mode)) {
        // A file that may not be read is told as that before what it is.
        if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) return failed(file);
        return false;
    }
    // A socket is tried too: it cannot be opened, and says so.
    file.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) return failed(file);
    // The name may lead elsewhere by now: what counts is what was opened.
    struct stat opened {};
    const bool looked = fstat(file.fd, &opened) == 0;
    file.mode = looked ? opened.st_mode : 0;
    if (!looked || !S_ISREG(opened.st_mode)) {
        close(file.fd);
        file.fd = -1;
        return false;
    }
    file.device = opened.st_dev;
    file.inode = opened.st_ino;
    file.size = static_cast<std::uint64_t>(opened.st_size);
    return true;
}

bool readInputStart(InputFile &file, std::uint8_t *bytes, std::size_t capacity, std::size_t &count) {
    count = 0;
    while (count < capacity) {
        const ssize_t got = read(file.fd, bytes + count, capacity - count);
        if (got > 0) {
            count += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return true;
        } else if (errno != EINTR) {
            return failed(file);
        }
    }
    return true;
}

bool readInputWhole(InputFile &file, std::size_t limit, std::string &bytes) {
    bytes.clear();
    std::uint8_t chunk[1 << 16];
    while (bytes.size() <= limit) {
        std::size_t got = 0;
        if (!readInputStart(file, chunk, sizeof chunk, got)) return false;
        bytes.append(reinterpret_cast<const char *>(chunk), got);
        if (got < sizeof chunk) break;
    }
    return true;
}

bool closeInputFile(InputFile &file) {
    const int fd = file.fd;
    file.fd = -1;
    return fd < 0 || close(fd) == 0;
}

// ---- writing -------------------------------------------------------------

namespace {

// The ending signals this write caught, each to be put back after it.
struct CleanUp {
    int count = 0;
    int signals[endingSignalCapacity];
    struct sigaction previous[endingSignalCapacity];
};

// A write past the file-size limit raises SIGXFSZ in the writer itself and
// fails; the failure is reported, so that signal must not end the program.
// C linkage for the kernel, static so that the name stays in this file.
extern "C" {
static void leaveByDefault(int signal, siginfo_t *info, void *) {
    if (signal == SIGXFSZ && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) return;
    removePendingTemporary();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
}

// Only a signal left at its default action: one that the program handles
// or ignores (the editor's, nohup's) stays as it is.
void catchForCleanUp(CleanUp &cleanUp) {
    int all[endingSignalCapacity];
    const int total = listEndingSignals(all);
    struct sigaction action {};
    action.sa_sigaction = leaveByDefault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    for (int i = 0; i < total; ++i) {
        struct sigaction current {};
        if (sigaction(all[i], nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        if (sigaction(all[i], &action, nullptr) != 0) continue;
        cleanUp.signals[cleanUp.count] = all[i];
        cleanUp.previous[cleanUp.count] = current;
        ++cleanUp.count;
    }
}

void releaseCleanUp(const CleanUp &cleanUp) {
    const int error = errno;
    for (int i = 0; i < cleanUp.count; ++i) sigaction(cleanUp.signals[i], &cleanUp.previous[i], nullptr);
    errno = error;
}

bool refusedByRules(const WriteTarget &target, WriteOver over) {
    if (!target.exists || over == WriteOver::anything) return false;
    if (over == WriteOver::nothing) {
        errno = EEXIST;
        return true;
    }
    if (S_ISREG(target.old.st_mode)) return false;
    errno = S_ISDIR(target.old.st_mode) ? EISDIR : EINVAL;
    return true;
}

bool isInput(const WriteTarget &target, const OutputRules &rules) {
    return rules.keepsInput && target.exists && target.old.st_dev == rules.inputDevice &&
           target.old.st_ino == rules.inputInode;
}

OutputEnd writeByRules(const std::string &path, const std::uint8_t *bytes, std::size_t size,
                       const OutputRules &rules) {
    FileWrite file{};
    errno = 0;
    if (!findTarget(path, file.target)) return OutputEnd::notBegun;
    if (isInput(file.target, rules)) {
        errno = EEXIST;
        return OutputEnd::isInput;
    }
    if (refusedByRules(file.target, rules.over) || !beginWrite(file)) return OutputEnd::notBegun;
    if (rules.ready) rules.ready();
    if (!writeContents(file, bytes, size)) {
        abandonWrite(file);
        return OutputEnd::notWritten;
    }
    return finishWrite(file) ? OutputEnd::written : OutputEnd::notFinished;
}

}  // namespace

OutputEnd writeOutputFile(const std::string &path, const std::uint8_t *bytes, std::size_t size,
                          const OutputRules &rules) {
    CleanUp cleanUp;
    catchForCleanUp(cleanUp);
    const OutputEnd end = writeByRules(path, bytes, size, rules);
    releaseCleanUp(cleanUp);
    return end;
}

}  // namespace vikoran
