#include "editor/screenKit.h"

#include "editor/console.h"
#include "editor/keyCodes.h"

namespace vikoran::editor {

namespace {

constexpr std::size_t textLimit = 80;
constexpr std::size_t bannerLimit = 75;
constexpr std::size_t questionLimit = 255;
constexpr int bannerInner = 77;

// The sweep's pause between two frequencies: short enough that the 3802
// steps make one quick rising and falling tone.
constexpr unsigned sweepStepMicroseconds = 50;
constexpr unsigned sweepLow = 100;
constexpr unsigned sweepHigh = 2000;

constexpr char hexDigits[] = "0123456789abcdef";

void selectColours(int foreground, int background) {
    setForeground(foreground);
    setBackground(background);
}

void emphasisColours() { selectColours(15, 0); }

void writeRepeated(std::uint8_t code, int count) {
    for (int i = 0; i < count; ++i) writeChar(code);
}

void writeFrameLine(std::uint8_t left, std::uint8_t right) {
    writeChar(left);
    writeRepeated(205, bannerInner);
    writeChar(right);
    writeLineEnd();
}

}  // namespace

void normalColours() {
    if (videoMode() == colourTextMode) selectColours(15, 4);
    else selectColours(0, 7);
}

void highlightColours() {
    if (videoMode() == colourTextMode) selectColours(14, 1);
    else selectColours(15, 0);
}

void menuItem(std::string_view text) {
    text = text.substr(0, textLimit);
    normalColours();
    bool emphasised = false;
    for (char ch : text) {
        if (!emphasised && ch != ' ') {
            emphasisColours();
            writeChar(static_cast<std::uint8_t>(ch));
            normalColours();
            emphasised = true;
        } else {
            writeChar(static_cast<std::uint8_t>(ch));
        }
    }
}

void warningBeep() {
    toneOn(1200);
    waitMs(20);
    toneOff();
    waitMs(10);
    toneOn(800);
    waitMs(20);
    toneOff();
}

void banner(std::string_view text) {
    text = text.substr(0, textLimit).substr(0, bannerLimit);
    int length = static_cast<int>(text.size());
    int right = (80 - length) / 2;
    normalColours();
    writeFrameLine(201, 187);
    writeChar(186);
    writeRight(text, 78 - right);
    writeRight(std::string_view("\xba"), right);
    writeLineEnd();
    writeFrameLine(200, 188);
    highlightColours();
    writeLineEnd();
}

std::string hex2(unsigned value) {
    return {hexDigits[(value >> 4) & 15], hexDigits[value & 15]};
}

std::string hex4(unsigned value) { return hex2(value >> 8) + hex2(value); }

void sweep() {
    for (unsigned hertz = sweepLow; hertz <= sweepHigh; ++hertz) {
        toneOn(hertz);
        waitMicroseconds(sweepStepMicroseconds);
    }
    for (unsigned hertz = sweepHigh; hertz >= sweepLow; --hertz) {
        toneOn(hertz);
        waitMicroseconds(sweepStepMicroseconds);
    }
    toneOff();
}

bool confirm(std::string_view question) {
    warningBeep();
    moveCursor(8, 5);
    clearToEol();
    highlightColours();
    writeText(question.substr(0, questionLimit));
    writeText(" Sicher (J/N) ? ");
    normalColours();
    std::uint8_t answer;
    do answer = upperCase(readKey());
    while (answer != 'J' && answer != 'N');
    moveCursor(1, 5);
    clearToEol();
    return answer == 'J';
}

}  // namespace vikoran::editor
