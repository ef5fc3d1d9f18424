#include "compiler/outputFile.h"

#include <signal.h>

#include <csignal>
#include <cstring>
#include <string>

#include "common/fileReplace.h"
#include "compiler/consoleText.h"
#include "compiler/diagnostics.h"
#include "compiler/sourceReader.h"

namespace vikoran::zedrapin {

namespace {

FileWrite output = {{}, WriteWay::direct, -1, {}};
std::string shownName;  // as the command line gave it

[[noreturn]] void refuseSource(const char *name) {
    std::string text = "File: ";
    text += name;
    std::string message;
    addText(message, "ist eine Quelldatei dieses Laufs und wird nicht \x81" "berschrieben");
    text += " " + message + "\n";
    writeConsole(ConsoleStream::err, text);
    noteFailure({name, 0, 0, 0, message, text});
    endRun(exitFailure);
}

[[noreturn]] void failWrite(int error) {
    std::string message;
    addText(message, "konnte nicht geschrieben werden: ");
    message += std::strerror(error);
    std::string text = "File: " + shownName + " " + message + "\n";
    discardOutput();
    writeConsole(ConsoleStream::err, text);
    noteFailure({shownName, 0, 0, 0, message, text});
    endRun(exitFailure);
}

// C linkage for the kernel, static so that the name stays in this file.
extern "C" {
static void leaveOnSignal(int signal) {
    removePendingTemporary();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
}

}  // namespace

// A device, a FIFO, a socket or a terminal (a pipe as /dev/stdout) is
// written as it stands; a regular file, whatever way leads to it, is
// replaced whole or rewritten in place.
void openOutput(const char *name) {
    if (!name) cannotOpen("(null)");
    if (!*name) cannotOpen(name);  // no file can have the empty name
    if (readAsSource(name)) refuseSource(name);
    shownName = name;
    if (!findTarget(name, output.target)) cannotOpen(name);
    if (!beginWrite(output)) cannotOpen(name);
}

// The writer holds the signals that end the run while the file changes:
// the image goes in place whole, or not at all.
void commitOutput(const std::uint8_t *bytes, std::size_t size) {
    if (output.fd < 0) return;
    if (!writeContents(output, bytes, size) || !finishWrite(output)) failWrite(errno);
}

void discardOutput() {
    abandonWrite(output);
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

}  // namespace vikoran::zedrapin
