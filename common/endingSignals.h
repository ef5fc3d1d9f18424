// The signals that end a process by default and that a program catches to
// give back what it took (the terminal) before it ends by them: every such
// signal except the faults of the program itself (SIGABRT, SIGFPE, SIGILL,
// SIGSEGV, SIGBUS), which need a way out of their own.
#pragma once

#include <csignal>

namespace vikoran {

constexpr int endingSignalCapacity = 64;

struct CaughtSignals {
    int count;
    int signals[endingSignalCapacity];
    struct sigaction previous[endingSignalCapacity];
};

// Writes the ending signals to `out` and returns how many there are.
int listEndingSignals(int (&out)[endingSignalCapacity]);

// Points each ending signal that still has its default action at `handler`
// (without SA_RESTART, so that a blocking call returns and the program sees
// it). A signal ignored or handled already, as nohup, a profiler or a
// sanitizer left it, keeps that. `caught` records what was changed. A
// SIGXFSZ that the file-size limit raises for a write of the program's own
// does not reach `handler`: the write fails with EFBIG instead. One handler
// serves the whole process.
void catchEndingSignals(void (*handler)(int), CaughtSignals &caught);

// Puts back what catchEndingSignals changed.
void releaseEndingSignals(const CaughtSignals &caught);

}  // namespace vikoran
