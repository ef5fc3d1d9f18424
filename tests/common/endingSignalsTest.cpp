/*
 * Compares the list of ending signals with what the kernel really does to a child process, then
 * checks how catching and releasing treat handlers already in place. Signal actions belong to the
 * whole process, so each test that catches must also release, or later tests would run with its
 * handler. The handler reports through lastSeen, which keeps its value from one test to the next.
 */
#include "common/endingSignals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

using namespace vikoran;

namespace {

bool listed(int signal) {
    int all[endingSignalCapacity];
    const int count = listEndingSignals(all);
    return std::find(all, all + count, signal) != all + count;
}

// The kernel is the judge: a child that raises the signal with its default
// action in place either ends by it or goes on.
bool defaultEndsProcess(int signal) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(signal, SIG_DFL);
        sigset_t all;
        sigemptyset(&all);
        sigaddset(&all, signal);
        // The child inherits the signal mask; a blocked signal would stay pending and the child
        // would wrongly reach _exit.
        sigprocmask(SIG_UNBLOCK, &all, nullptr);
        raise(signal);
        // _exit skips the exit handlers and output buffers copied from the test process.
        _exit(0);
    }
    int status = 0;
    // Without WUNTRACED the wait would never return for a child that the signal merely stops, as
    // SIGTSTP does.
    waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

bool isFault(int signal) {
    return signal == SIGABRT || signal == SIGFPE || signal == SIGILL || signal == SIGSEGV || signal == SIGBUS;
}

volatile std::sig_atomic_t lastSeen = 0;
void see(int signal) { lastSeen = signal; }

}  // namespace

TEST(EndingSignals, AreExactlyTheCatchableSignalsWhoseDefaultEndsTheProcessButTheFaults) {
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (signal > 31 && signal < SIGRTMIN) continue;  // kept by the C library for itself
        // SIGSTOP needs no such exception: its default stops the child, so it is not expected in
        // the list.
        if (signal == SIGKILL) continue;                 // cannot be caught
        const bool expected = defaultEndsProcess(signal) && !isFault(signal);
        EXPECT_EQ(listed(signal), expected) << "signal " << signal;
    }
}

TEST(EndingSignals, CatchKeepsWhatIsIgnoredOrHandledAndReleaseRestoresIt) {
    struct sigaction ignore {}, own {}, before {};
    ignore.sa_handler = SIG_IGN;
    own.sa_handler = see;
    sigaction(SIGUSR1, &ignore, nullptr);
    sigaction(SIGUSR2, &own, nullptr);
    sigaction(SIGALRM, nullptr, &before);
    // The checks below need SIGALRM at its default, since an inherited ignore would be left alone.
    ASSERT_EQ(before.sa_handler, SIG_DFL);

    CaughtSignals caught{};
    catchEndingSignals(see, caught);
    raise(SIGUSR1);
    EXPECT_EQ(lastSeen, 0) << "an ignored signal stays ignored";
    raise(SIGALRM);
    EXPECT_EQ(lastSeen, SIGALRM);
    struct sigaction now {};
    sigaction(SIGUSR2, nullptr, &now);
    EXPECT_EQ(now.sa_handler, see);
    EXPECT_EQ(std::count(caught.signals, caught.signals + caught.count, SIGUSR1), 0);

    releaseEndingSignals(caught);
    sigaction(SIGALRM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::signal(SIGUSR1, SIG_DFL);
    std::signal(SIGUSR2, SIG_DFL);
}

TEST(EndingSignals, TheFileSizeLimitOfAnOwnWriteIsNoEnding) {
    // Clears the SIGALRM that an earlier test may have left here.
    lastSeen = 0;
    CaughtSignals caught{};
    catchEndingSignals(see, caught);
    kill(getpid(), SIGXFSZ);  // as the kernel sends it for a write past the limit
    EXPECT_EQ(lastSeen, 0);
    const pid_t child = fork();
    if (child == 0) {
        kill(getppid(), SIGXFSZ);
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    // Waits at most 100 times 10 ms, so a signal that never arrives fails the test instead of
    // hanging it.
    for (int i = 0; i < 100 && lastSeen == 0; ++i) usleep(10000);
    EXPECT_EQ(lastSeen, SIGXFSZ) << "sent from elsewhere it ends the program";
    releaseEndingSignals(caught);
}
