// The vikoran-bild program: command line, messages and exit statuses.
#pragma once

#include <string>

namespace vikoran::bild {

constexpr int statusOk = 0;
constexpr int statusUsage = 1;  // a wrong command line: command, option, section name
constexpr int statusFile = 2;   // a file that cannot be read or written, or has the wrong size

int runBild(int argc, char **argv);

// For every command: one line "vikoran-bild: text" on the error stream;
// standard output written and flushed, false (with a message) on failure.
void complain(const std::string &text);
// The same and a pointer to --help; gives statusUsage.
int usageError(const std::string &text);
bool writeStdout(const std::string &text);

}  // namespace vikoran::bild
