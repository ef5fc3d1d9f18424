#include "outputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "consoleText.h"
#include "diagnostics.h"
#include "sourceReader.h"

namespace {

enum class OutputKind {
    none,
    direct,    // not a regular file: written as it is
    inPlace,   // rewritten in place once the image is ready
    unnamed,   // a temporary file without a name, linked and renamed when complete
    named,     // a named temporary file, renamed when complete
};

struct Output {
    OutputKind kind;
    int fd;
    std::string shownName;  // as the command line gave it
    std::string target;     // the file that gets the image, symlinks followed
    bool existed;
    struct stat old;        // what the file was, when it existed
};
Output output = {OutputKind::none, -1, {}, {}, false, {}};

// The name of a temporary file that exists in the folder, for the signal
// handler, which may only remove it.
char temporaryPath[PATH_MAX + 64];
volatile std::sig_atomic_t temporaryNamed = 0;

void setTemporary(const std::string &path) {
    std::snprintf(temporaryPath, sizeof temporaryPath, "%s", path.c_str());
    temporaryNamed = 1;
}

void dropTemporary() {
    if (temporaryNamed) unlink(temporaryPath);
    temporaryNamed = 0;
}

std::string folderOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file they end at, which need not exist yet.
// Tells whether the way led through /proc, as /dev/stdout does: such a
// name stands for an open file, not for a place in a folder.
std::string followLinks(std::string path, bool &throughProc) {
    throughProc = false;
    for (int hops = 0; hops < 40; ++hops) {
        if (path.rfind("/proc/", 0) == 0) throughProc = true;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX];
        ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
        if (length <= 0) return path;
        std::string next(link, static_cast<std::size_t>(length));
        path = next[0] == '/' ? next : folderOf(path) + "/" + next;
    }
    return path;
}

[[noreturn]] void refuseSource(const char *name) {
    std::string text = "File: ";
    text += name;
    addText(text, " ist eine Quelldatei dieses Laufs und wird nicht \x81" "berschrieben\n");
    writeConsole(ConsoleStream::err, text);
    endRun(exitFailure);
}

[[noreturn]] void failWrite(int error) {
    std::string text = "File: ";
    text += output.shownName;
    addText(text, " konnte nicht geschrieben werden: ");
    text += std::strerror(error);
    text += '\n';
    discardOutput();
    writeConsole(ConsoleStream::err, text);
    endRun(exitFailure);
}

int openTemporary(const std::string &folder) {
#ifdef O_TMPFILE
    int unnamed = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        output.kind = OutputKind::unnamed;
        return unnamed;
    }
#endif
    // The file system lacks unnamed files: a hidden name beside the target.
    std::string pattern = folder + "/." + baseOf(output.target) + ".XXXXXX";
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);  // the handler must know the name as soon as it exists
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    int error = errno;
    if (fd >= 0) {
        setTemporary(pattern);
        output.kind = OutputKind::named;
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return fd;
}

bool mayNotCreate(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

void openInPlace() {
    output.fd = open(output.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (output.fd >= 0) output.kind = OutputKind::inPlace;
}

void writeAll(const std::uint8_t *bytes, std::size_t size, bool positioned) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = positioned ? pwrite(output.fd, bytes + done, size - done, static_cast<off_t>(done))
                                   : write(output.fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) failWrite(wrote < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(wrote);
    }
}

void closeOutputFile() {
    int fd = output.fd;
    output.fd = -1;
    if (close(fd) != 0) failWrite(errno);
}

// Keeps what the replaced file was: its permission bits and, as far as we
// may, its owner.
void keepWhatItWas() {
    if (!output.existed) return;
    if (fchown(output.fd, output.old.st_uid, output.old.st_gid) != 0) {
        // Not ours to give away: it stays our own.
    }
    // After the owner: a change of owner clears the set-user and set-group bits.
    fchmod(output.fd, output.old.st_mode & 07777);
}

void commitInPlace(const std::uint8_t *bytes, std::size_t size) {
    // Claim the room first, so that a full disk fails before a byte changes.
    if (fallocate(output.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL)
        failWrite(errno);
    writeAll(bytes, size, true);
    if (ftruncate(output.fd, static_cast<off_t>(size)) != 0 || fsync(output.fd) != 0) failWrite(errno);
    closeOutputFile();
}

// A name beside the target for the unnamed file, then the rename over it.
void linkUnnamed() {
    std::string folder = folderOf(output.target);
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", output.fd);
    for (int attempt = 0;; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%ld.%d", static_cast<long>(getpid()), attempt);
        std::string name = folder + "/." + baseOf(output.target) + suffix;
        setTemporary(name);
        if (linkat(AT_FDCWD, procPath, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
        temporaryNamed = 0;
        if (errno != EEXIST || attempt > 100) failWrite(errno);
    }
}

void commitReplacing(const std::uint8_t *bytes, std::size_t size) {
    keepWhatItWas();
    writeAll(bytes, size, false);
    // On the disk before it takes the old file's name, so that a crash
    // leaves the old image or the new one, never an empty file.
    if (fsync(output.fd) != 0) failWrite(errno);
    if (output.kind == OutputKind::unnamed) linkUnnamed();
    closeOutputFile();
    if (rename(temporaryPath, output.target.c_str()) != 0) failWrite(errno);
    temporaryNamed = 0;
}

extern "C" void leaveOnSignal(int signal) {
    if (temporaryNamed) unlink(temporaryPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void openOutput(const char *name) {
    if (!name) cannotOpen("(null)");
    if (readAsSource(name)) refuseSource(name);
    output.shownName = name;
    output.target = name;
    struct stat info;
    if (stat(name, &info) == 0 && !S_ISREG(info.st_mode)) {
        output.fd = open(name, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (output.fd < 0) cannotOpen(name);
        output.kind = OutputKind::direct;
        return;
    }
    output.existed = stat(name, &info) == 0;
    output.old = info;
    bool throughProc = false;
    output.target = followLinks(name, throughProc);
    if (throughProc) {  // like /dev/stdout: written directly, as a device is
        output.fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (output.fd < 0) cannotOpen(name);
        output.kind = OutputKind::direct;
        return;
    }
    if (output.existed && info.st_nlink > 1) {
        openInPlace();
    } else {
        output.fd = openTemporary(folderOf(output.target));
        if (output.fd < 0 && output.existed && mayNotCreate(errno)) openInPlace();
    }
    if (output.fd < 0) cannotOpen(name);
}

namespace {

// Holds back SIGINT, SIGTERM and SIGHUP while it lives.
struct EndingSignalsHeld {
    sigset_t before;
    EndingSignalsHeld() {
        sigset_t endings;
        sigemptyset(&endings);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&endings, s);
        sigprocmask(SIG_BLOCK, &endings, &before);
    }
    ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld &) = delete;
    EndingSignalsHeld &operator=(const EndingSignalsHeld &) = delete;
};

}  // namespace

void commitOutput(const std::uint8_t *bytes, std::size_t size) {
    EndingSignalsHeld held;  // the image goes in place whole, or not at all
    switch (output.kind) {
    case OutputKind::direct:
        writeAll(bytes, size, false);
        closeOutputFile();
        break;
    case OutputKind::inPlace: commitInPlace(bytes, size); break;
    case OutputKind::unnamed:
    case OutputKind::named: commitReplacing(bytes, size); break;
    case OutputKind::none: break;
    }
    output.kind = OutputKind::none;
}

void discardOutput() {
    if (output.fd >= 0) close(output.fd);
    output.fd = -1;
    dropTemporary();
    output.kind = OutputKind::none;
    output.existed = false;
}

void guardOutputAgainstSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current;
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;  // as nohup left it
        struct sigaction action = {};
        action.sa_handler = leaveOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(s, &action, nullptr);
    }
}
