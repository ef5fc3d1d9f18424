// The device's waits and the signals that end them: a wait without a time
// limit must end for every note of a signal, whenever and on whichever
// thread the signal was handled, so that a stop, a resize or an end is
// acted on at once. A wait that slept through a note would hang here; the
// test's time limit (CTest) reports that.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "editor/terminal/terminal.h"

using namespace vikoran;
using namespace vikoran::editor;
using namespace vikoran::editor::terminal;

namespace {

class Waits : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(openWakePipe()); }
};

// The device's handlers: SIGTSTP notes a stop, SIGCONT a continue.
void installNote(int signal, void (*note)(int)) {
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

TEST_F(Waits, ASignalNotedBeforeTheWaitEndsItAtOnce) {
    installNote(SIGUSR1, noteStopWanted);
    installNote(SIGUSR2, noteContinued);
    raise(SIGUSR1);
    EXPECT_EQ(awaitWake(-1, -1, false), 0);
    EXPECT_TRUE(takeStopWanted());
    raise(SIGUSR2);
    EXPECT_EQ(awaitWake(-1, -1, true), 0);
    EXPECT_TRUE(takeContinued());
    EXPECT_FALSE(signalWaiting());
}

// The audio library's threads take signals too: the handler runs there,
// and the main thread's wait must still wake.
TEST_F(Waits, ASignalHandledOnAnotherThreadWakesTheWait) {
    installNote(SIGUSR1, noteStopWanted);
    std::thread other([] {
        // Most likely after the wait has begun; before it must work as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(pthread_self(), SIGUSR1);
    });
    while (!signalWaiting()) awaitWake(-1, -1, false);
    other.join();
    EXPECT_TRUE(takeStopWanted());
}

// The note of an end stands for the rest of the run: in a process of its own.
TEST_F(Waits, AnEndingSignalWakesEveryWait) {
    EXPECT_EXIT(
        {
            std::thread other([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                noteEndingSignal(SIGTERM);
            });
            int fds[2];
            if (pipe(fds) != 0) std::_Exit(2);
            while (!signalWaiting()) {
                if (awaitWake(fds[0], -1, false) != 0) std::_Exit(3);  // no input came
            }
            other.join();
            std::_Exit(endingSignal() == SIGTERM ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

int cursesResizes = 0;
void countResize(int) { ++cursesResizes; }

// Curses keeps its own handling of a resize; the note comes on top of it
// and wakes only the waits that watch for resizes. The watch is set once
// per run: in a process of its own.
TEST_F(Waits, AResizeRunsCursesHandlerAndWakesTheWaitsThatWatch) {
    EXPECT_EXIT(
        {
            installNote(SIGWINCH, countResize);
            watchResizes();
            raise(SIGWINCH);
            if (cursesResizes != 1) std::_Exit(2);
            if (awaitWake(-1, -1, true) != 0) std::_Exit(3);
            if (awaitWake(-1, 1000, false) != 0) std::_Exit(4);  // only the time ends this one
            if (!takeResized() || takeResized()) std::_Exit(5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Waits, InputAndAHangUpAreReported) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "k", 1), 1);
    EXPECT_NE(awaitWake(fds[0], -1, true) & POLLIN, 0);
    char key = 0;
    ASSERT_EQ(read(fds[0], &key, 1), 1);
    close(fds[1]);
    EXPECT_NE(awaitWake(fds[0], -1, true) & POLLHUP, 0);
    close(fds[0]);
}

}  // namespace
