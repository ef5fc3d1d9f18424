// The vikoran-bild program: command line, messages and exit statuses.
#pragma once

constexpr int statusOk = 0;
constexpr int statusUsage = 1;  // a wrong command line: command, option, section name
constexpr int statusFile = 2;   // a file that cannot be read or written, or has the wrong size

int runBild(int argc, char **argv);
