// In-process runs of the compiler's parts on source files held in memory,
// with everything printed captured.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "compiler/sourceReader.h"

struct CapturedConsole {
    std::string out;
    std::string err;
};

struct MemoryFileStats {
    std::vector<std::string> opened;  // every open, in order
    int openNow = 0;
    int mostOpen = 0;                 // most files open at the same time
};

// Source files by name; a name that is missing cannot be opened.
extern std::map<std::string, std::string> memoryFiles;
extern CapturedConsole captured;
extern MemoryFileStats memoryFileStats;

// Puts the memory files and the capture in place and empties both.
void useMemorySources();
// Takes both away again.
void dropMemorySources();

// Runs a piece of reading or tokenizing; gives -1 when it ran to its end,
// otherwise the status with which it ended the run.
template <typename Step>
int runStep(Step step) {
    try {
        step();
    } catch (const vikoran::zedrapin::RunEnd &end) {
        return end.status;
    }
    return -1;
}
