#include "diagnostics.h"

#include <string>

#include "consoleText.h"
#include "sourceReader.h"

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

void endRun(int status) {
    throw RunEnd{status};
}

void cannotOpen(const char *name) {
    std::string message = "File: ";
    message += name;
    addText(message, " konnte nicht ge\x94" "ffnet werden\n");
    writeConsole(ConsoleStream::out, message);
    endRun(exitFailure);
}

const char *diagnosticText(int diagnostic) {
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
    addText(report, diagnosticText(diagnostic));
    report += '\n';
    writeConsole(ConsoleStream::err, report);
    endRun(diagnostic);
}
