// Preloaded into the editor by the terminal tests: every fsync first leaves
// a mark (a file named by VK_SYNC_MARK) and a line on the error stream,
// then waits VK_SYNC_SECONDS, so that a test can act in the middle of a
// save: kill the editor, or see where the error stream's lines go.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    if (const char *mark = std::getenv("VK_SYNC_MARK")) {
        const int made = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (made >= 0) close(made);
        const char line[] = "slowSync: fsync held\n";
        if (write(STDERR_FILENO, line, sizeof line - 1) < 0) {
            // The line is only a witness.
        }
    }
    if (const char *seconds = std::getenv("VK_SYNC_SECONDS")) sleep(static_cast<unsigned>(std::atoi(seconds)));
    return real(fd);
}
