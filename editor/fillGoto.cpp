/*
 * Asks for hexadecimal numbers on the status rows and uses them to fill a range of the image or to
 * move the page. Each question is repeated until its answer is usable. Fill keeps its answers in
 * editorState, where the later prompts, the confirmation and the fill itself read them, so start,
 * end and byte must be asked in that order. Goto changes just the page start and leaves drawing to
 * its caller.
 */
#include "editor/fillGoto.h"

#include <string>

#include "editor/console.h"
#include "editor/editorState.h"
#include "editor/screenKit.h"

namespace vikoran::editor {

namespace {

constexpr std::uint32_t highestFillAddress = lastAddress;    // 1fff
constexpr std::uint32_t highestPageStart = lastPageStart;    // 1fe0: the page's 32 bytes still fit
constexpr int fillEndRow = statusRow + 1;
constexpr int fillByteRow = statusRow + 2;
constexpr unsigned gotoErrorPauseMs = 3000;

// "FÜLLEN" in code page 437 (Ü is 154).
const std::string fillWord = "F\x9aLLEN";

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void clearCommandRow(int row) {
    moveCursor(leftColumn, row);
    clearToEol();
}

// Every prompt stands at the left column of its row, which is cleared first.
void prompt(int row, const std::string &text) {
    clearCommandRow(row);
    writeText(text);
}

std::uint16_t clampToImage(std::uint32_t value) {
    // Too high an address is not refused but lowered: 2fff becomes 1fff.
    return static_cast<std::uint16_t>(value > highestFillAddress ? highestFillAddress : value);
}

void askFillStart() {
    std::uint32_t value = 0;
    do {
        prompt(statusRow, fillWord + ": Anfangsadresse Hi-Lo ($0 - $" + hex4(highestFillAddress) + ") ? ");
    } while (!askHex(value));
    editorState.fillStart = clampToImage(value);
}

void askFillEnd() {
    std::uint32_t value = 0;
    for (;;) {
        prompt(fillEndRow, fillWord + ": Endadresse  Hi-Lo ($" + hex4(editorState.fillStart) + " - $" +
                      hex4(highestFillAddress) + ") ? ");
        // The clamped value is compared, so with start 0100 the answer ffff is taken as 1fff,
        // while 00ff is asked again.
        if (askHex(value) && clampToImage(value) >= editorState.fillStart) break;
    }
    editorState.fillEnd = clampToImage(value);
}

void askFillByte() {
    std::uint32_t value = 0;
    for (;;) {
        prompt(fillByteRow, fillWord + ": F\x81llen mit             ($0 - $ff) ? ");
        // Unlike the addresses, a byte above ff is asked again and not lowered.
        if (askHex(value) && value <= 0xff) break;
    }
    editorState.fillByte = static_cast<std::uint8_t>(value);
}

std::string fillQuestion() {
    const EditorState &s = editorState;
    return fillWord + " von $" + hex4(s.fillStart) + " bis $" + hex4(s.fillEnd) + " mit $" + hex2(s.fillByte) +
           " : ";
}

void fillRange() {
    EditorState &s = editorState;
    // The end address is filled too, so equal addresses fill one byte. askFillEnd has made sure
    // that the end is not below the start.
    for (std::uint32_t a = s.fillStart; a <= s.fillEnd; ++a) s.imageBuffer[a] = s.fillByte;
    // A fill changes the image like a pixel edit, so quitting must offer to save it.
    editorState.modified = true;
    editorState.saved = false;
}

void showGotoError() {
    warningBeep();
    prompt(statusRow, "ADRESSE falsch... (bitte nur $0 - $" + hex4(highestPageStart) + ") !!! ");
    warningBeep();
    // The next prompt clears this row, so without the pause the message would vanish at once.
    waitMs(gotoErrorPauseMs);
}

}  // namespace

bool askHex(std::uint32_t &value) {
    const std::string answer = readLine();
    if (answer.empty()) return false;
    std::uint32_t result = 0;
    for (char c : answer) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return false;
        // 0fffffff can still take a digit, 10000000 cannot. Leading zeros do not count, as they
        // leave result at 0.
        if (result > 0x0fffffffu) return false;  // a further digit would pass 32 bits
        result = result * 16 + static_cast<std::uint32_t>(digit);
    }
    // Set only on success; after an empty or invalid answer the caller's value is unchanged.
    value = result;
    return true;
}

void fillCommand() {
    askFillStart();
    askFillEnd();
    askFillByte();
    clearCommandRow(fillByteRow);
    clearCommandRow(fillEndRow);
    clearCommandRow(statusRow);
    // Declining leaves the image and its modified flag alone, though the answers stay in
    // editorState.
    if (confirm(fillQuestion())) fillRange();
}

void gotoCommand() {
    for (;;) {
        std::uint32_t value = 0;
        prompt(statusRow, "GEHE ZU: Adresse Hi-Lo ($0 - $" + hex4(highestFillAddress) + ") ? ");
        if (!askHex(value)) continue;
        if (value <= highestPageStart) {
            // The start need not be a multiple of 32: 0005 shows bytes 0005 to 0024.
            editorState.pageStart = static_cast<std::uint16_t>(value);
            clearCommandRow(statusRow);
            return;
        }
        showGotoError();
    }
}

}  // namespace vikoran::editor
