/*
 * Ends a failed run in a fixed order: build the message in UTF-8, print it, record it in
 * runFailure, then throw RunEnd with the exit status. Recording must come before endRun, which
 * does not return. Message texts are stored in code page 437 and converted by addText.
 */
#include "compiler/diagnostics.h"

#include <string>
#include <utility>

#include "compiler/consoleText.h"
#include "compiler/sourceReader.h"

namespace vikoran::zedrapin {

namespace {

// The messages, indexed by diagnostic number, in code page 437.
const char *const messages[lastDiagnostic + 1] = {
    "ok",
    "Zeichenbuffer \x81" "berlauf",
    "String nicht richtig beendet",
    "erwarte Hexziffer",
    "erwarte Oktalziffer",
    "Zahl gr\x94\xE1" "er 255",
    "erwarte \\ - Zeichen",
    "zu wenig Speicher vorhanden",
    "erwarte Kommentar",
    "Syntax Error",
    "erwarte String",
    "erwarte ASCII - Code",
    "erwarte # - Zeichen",
    "erwarte Zahl",
    "ung\x81ltiges UTF-8",
    "Zeichen fehlt in Codepage 437",
};

}  // namespace

CompileDiagnostic runFailure;

void noteFailure(CompileDiagnostic failure) {
    runFailure = std::move(failure);
}

void endRun(int status) {
    throw RunEnd{status};
}

void cannotOpen(const char *name) {
    std::string text;
    // The literal is split because f is a hex digit and would otherwise join the \x94 escape.
    addText(text, "konnte nicht ge\x94" "ffnet werden");
    std::string message = "File: ";
    message += name;
    message += " " + text + "\n";
    writeConsole(ConsoleStream::out, message);
    noteFailure({name, 0, 0, 0, text, message});
    endRun(exitFailure);
}

const char *diagnosticText(int diagnostic) {
    // The table has lastDiagnostic + 1 entries, so 0 to 15 are valid.
    if (diagnostic < 0 || diagnostic > lastDiagnostic) return "";
    return messages[diagnostic];
}

void fatal(int diagnostic) {
    std::string report = "File: ";
    report += currentFileName();
    report += " Ze: ";
    addNumber(report, reader.line);
    report += "  Sp: ";
    addNumber(report, reader.column);
    report += " -> ";
    std::string text;
    addText(text, diagnosticText(diagnostic));
    report += text + '\n';
    writeConsole(ConsoleStream::err, report);
    noteFailure({currentFileName(), reader.line, reader.column, diagnostic, text, report});
    endRun(diagnostic);
}

}  // namespace vikoran::zedrapin
