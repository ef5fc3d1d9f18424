/*
 * Sends output to the hook if one is set, otherwise to the C streams. CP437 text becomes UTF-8
 * before it reaches writeConsole. The first failed write to standard output is kept until
 * resetConsole, and flushConsole returns it.
 */
#include "compiler/consoleText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/cp437.h"

namespace vikoran::zedrapin {

ConsoleHook consoleHook = nullptr;

namespace {

int outError = 0;  // the first failed write to standard output

void noteOutResult(bool failed) {
    // 0 means no failure, so EIO stands in when errno is unset.
    if (failed && outError == 0) outError = errno ? errno : EIO;
}

}  // namespace

void writeConsole(ConsoleStream stream, std::string_view bytes) {
    if (consoleHook) {
        consoleHook(stream, bytes);
        return;
    }
    if (stream == ConsoleStream::err) {
        // Keeps earlier standard output ahead of the error text.
        noteOutResult(std::fflush(stdout) != 0);
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        return;
    }
    noteOutResult(std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size());
}

void printText(std::string_view cp437) {
    writeConsole(ConsoleStream::out, cp437ToUtf8(cp437));
}

int flushConsole() {
    if (!consoleHook) noteOutResult(std::fflush(stdout) != 0);
    return outError;
}

void reportOutFailure(int error) {
    std::string text;
    addText(text, "Standardausgabe konnte nicht geschrieben werden: ");
    text += std::strerror(error);
    text += '\n';
    writeConsole(ConsoleStream::err, text);
}

void resetConsole() {
    outError = 0;
    if (!consoleHook) std::clearerr(stdout);
}

void addText(std::string &line, std::string_view cp437) {
    line += cp437ToUtf8(cp437);
}

void addNumber(std::string &line, std::uint64_t value, int width) {
    char digits[24];
    // A 64-bit value has at most 20 digits; width must stay below 24, since snprintf returns the
    // untruncated length and append would read past digits.
    int length = std::snprintf(digits, sizeof digits, "%*llu", width,
                               static_cast<unsigned long long>(value));
    line.append(digits, static_cast<std::size_t>(length));
}

}  // namespace vikoran::zedrapin
