#include "consoleText.h"

#include <cstdio>

#include "cp437.h"

ConsoleHook consoleHook = nullptr;

void writeConsole(ConsoleStream stream, std::string_view bytes) {
    if (consoleHook) {
        consoleHook(stream, bytes);
        return;
    }
    std::FILE *file = stream == ConsoleStream::out ? stdout : stderr;
    if (stream == ConsoleStream::err) std::fflush(stdout);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
}

void printText(std::string_view cp437) {
    writeConsole(ConsoleStream::out, cp437ToUtf8(cp437));
}

void flushConsole() {
    if (!consoleHook) std::fflush(stdout);
}

void addText(std::string &line, std::string_view cp437) {
    line += cp437ToUtf8(cp437);
}

void addNumber(std::string &line, std::uint64_t value, int width) {
    char digits[24];
    int length = std::snprintf(digits, sizeof digits, "%*llu", width,
                               static_cast<unsigned long long>(value));
    line.append(digits, static_cast<std::size_t>(length));
}
