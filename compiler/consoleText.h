// Everything the compiler prints goes through here: the tests and the fuzzer
// capture or silence it, and the program's own CP437 texts are turned into
// UTF-8 so that a modern terminal shows "ü" and "ß" as such.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vikoran::zedrapin {

enum class ConsoleStream { out, err };

// When set, receives every byte the compiler would print, in order.
using ConsoleHook = void (*)(ConsoleStream stream, std::string_view bytes);
extern ConsoleHook consoleHook;

// Writes bytes unchanged (file names are the user's own bytes).
void writeConsole(ConsoleStream stream, std::string_view bytes);
// Writes one of the program's CP437 texts as UTF-8 on standard output.
void printText(std::string_view cp437);
// Pushes out what standard output holds, so that the error stream follows
// it. Gives 0, or the system's error number of the first write to standard
// output that failed in this run.
int flushConsole();
// One line on the error stream: standard output could not be written.
void reportOutFailure(int error);
// Forgets a failed write: the state at the start of a run.
void resetConsole();

// Helpers that build a line before it is written.
void addText(std::string &line, std::string_view cp437);
void addNumber(std::string &line, std::uint64_t value, int width = 0);

}  // namespace vikoran::zedrapin
