// Diagnostics: the numbered messages of source errors, and the two ways a
// run ends early, fatal for a source error and cannotOpen for a file.
#pragma once

#include <cstdint>
#include <string>

namespace vikoran::zedrapin {

// Diagnostic numbers; the number is also the exit status.
enum Diagnostic {
    diagOk = 0,
    diagBufferOverflow = 1,
    diagOpenString = 2,
    diagHexDigit = 3,
    diagOctalDigit = 4,
    diagAbove255 = 5,
    diagApostrophe = 6,
    diagNoMemory = 7,
    diagComment = 8,
    diagSyntax = 9,
    diagExpectString = 10,
    diagExpectCode = 11,
    diagExpectHash = 12,
    diagExpectNumber = 13,
    diagBadUtf8 = 14,
    diagNotInCodePage = 15,
    lastDiagnostic = diagNotInCodePage,
};

constexpr int exitFailure = 255;  // every failure that is not a diagnostic

// Ends the run with an exit status. Thrown, so that tests and the fuzzer can
// end a run without ending the process; the program catches it at the top.
struct RunEnd {
    int status;
};
[[noreturn]] void endRun(int status);

// What ended a run that failed. A source error has its file, line,
// column and number; the other failures (a file not opened, a character
// without glyph, a section too long, a failed write) have the number 0.
// text is the message, shown the lines the failure printed (UTF-8, with
// their line ends).
struct CompileDiagnostic {
    std::string file;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    int number = 0;
    std::string text;
    std::string shown;
};

// The failure of this run, noted where the run is ended; empty until then.
extern CompileDiagnostic runFailure;
void noteFailure(CompileDiagnostic failure);

// Reports a file that cannot be opened, on standard output, and ends the run
// with exitFailure.
[[noreturn]] void cannotOpen(const char *name);

// Prints the diagnostic with the reader's file, line and column on the error
// stream and ends the run with its number.
[[noreturn]] void fatal(int diagnostic);

// Text of a diagnostic number in code page 437; empty for a number that
// names none.
const char *diagnosticText(int diagnostic);

}  // namespace vikoran::zedrapin
