#include "common/endingSignals.h"

#include <unistd.h>

namespace vikoran {

namespace {

void (*passOn)(int) = nullptr;

// A write past the file-size limit raises SIGXFSZ in the writing process
// itself; the write then fails with EFBIG, and that failure is reported
// where the file is written. Only a SIGXFSZ from elsewhere ends the program.
void filterSignal(int signal, siginfo_t *info, void *) {
    if (signal == SIGXFSZ && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) return;
    passOn(signal);
}

// Signals whose default action ends the process (with or without a core
// file); the real-time signals follow.
constexpr int fixedEndings[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2, SIGALRM, SIGPIPE,
    SIGXCPU, SIGXFSZ, SIGTRAP, SIGSYS,  SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

}  // namespace

int listEndingSignals(int (&out)[endingSignalCapacity]) {
    int count = 0;
    for (int signal : fixedEndings) out[count++] = signal;
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && count < endingSignalCapacity; ++signal) out[count++] = signal;
#endif

    return count;
}

void catchEndingSignals(void (*handler)(int), CaughtSignals &caught) {
    int all[endingSignalCapacity];
    const int total = listEndingSignals(all);
    passOn = handler;
    struct sigaction action {};
    action.sa_sigaction = filterSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    caught.count = 0;
    for (int i = 0; i < total; ++i) {
        struct sigaction current {};
        if (sigaction(all[i], nullptr, &current) != 0) continue;
        const bool plain = (current.sa_flags & SA_SIGINFO) == 0;
        if (!plain || current.sa_handler != SIG_DFL) continue;
        if (sigaction(all[i], &action, nullptr) != 0) continue;
        caught.signals[caught.count] = all[i];
        caught.previous[caught.count] = current;
        ++caught.count;
    }
}

void releaseEndingSignals(const CaughtSignals &caught) {
    for (int i = 0; i < caught.count; ++i) sigaction(caught.signals[i], &caught.previous[i], nullptr);
}

}  // namespace vikoran
