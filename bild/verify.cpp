/*
 * Compares a chip dump byte by byte with the expected image, looks for fault patterns that fit the
 * differences, and words the result as German text or JSON. compareDump fills a Comparison in
 * order: differing addresses, then faults, then ranges; verifyReport and verifyJson only read it.
 * Addresses in it count from windowStart and can run past one image when a larger chip is compared
 * whole. They are taken modulo imageSize to find the expected byte, and added to windowStart to
 * find the dump's byte.
 */
#include "bild/verify.h"

#include <bit>

#include "bild/jsonText.h"
#include "common/cp437.h"
#include "common/imageFormats.h"
#include "common/sections.h"

namespace vikoran::bild {

namespace {

constexpr int addressLines = 13;  // A0 to A12 of a 2764
constexpr long longestShift = imageSize / 2;
constexpr std::size_t rangesShown = 64;
constexpr std::size_t bytesShownPerRange = 8;
constexpr std::size_t textShown = 40;

std::uint8_t expectedAt(const ExpectedImage &expected, std::size_t address) {
    return expected.bytes[address % imageSize];
}

bool allBytes(const std::vector<std::uint8_t> &dump, std::uint8_t value) {
    for (std::uint8_t b : dump)
        if (b != value) return false;
    return true;
}

bool sameAsImage(const ExpectedImage &expected, const std::uint8_t *window) {
    for (std::size_t i = 0; i < imageSize; ++i)
        if (window[i] != expected.bytes[i]) return false;
    return true;
}

// Every difference is one bit, read the same way, and every byte of the
// dump reads that bit so: that data line is stuck. (A single pixel changed
// in a text is no stuck line, since other bytes read the bit otherwise.)
void findStuckBit(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump, Comparison &c) {
    // -1 means not seen yet; the first difference sets both. There must be at least one, or bit
    // would still be -1 at the shift below, which is undefined; compareDump calls recognise only
    // for an unequal dump.
    int bit = -1, value = -1;
    for (std::uint32_t a : c.differing) {
        const std::uint8_t read = dump[c.windowStart + a];
        // The XOR leaves a 1 for each wrong bit. $41 read for $40 gives $01: one bit, number 0,
        // reading 1. $43 read for $40 gives $03, two bits, and the search ends.
        const unsigned flipped = read ^ expectedAt(expected, a);
        if (std::popcount(flipped) != 1) return;
        const int b = std::countr_zero(flipped);
        const int v = (read >> b) & 1;
        if ((bit >= 0 && b != bit) || (value >= 0 && v != value)) return;
        bit = b;
        value = v;
    }
    // Matching bytes count too: if one of them reads the bit the other way, the line still moves
    // and nothing is reported.
    for (std::size_t i = 0; i < c.compared; ++i)
        if (((dump[c.windowStart + i] >> bit) & 1) != value) return;
    c.faults.push_back({FaultKind::stuckBit, bit, value});
}

// The window is the image read through a fault of the address lines: the
// chip gives, for each address, the byte at the address the fault makes of it.
template <typename Fault>
bool readThrough(const ExpectedImage &expected, const std::uint8_t *window, Fault fault) {
    // The result of fault indexes the image directly, so it must stay below imageSize. Setting,
    // clearing or flipping one of the 13 address bits never goes above 8191.
    for (std::size_t i = 0; i < imageSize; ++i)
        if (window[i] != expected.bytes[fault(i)]) return false;
    return true;
}

// Tries each line stuck at 0 and at 1. With A0 stuck at 1 the mask is 1, so address 4 is read as 5
// and window[4] must hold image byte 5. The search does not stop at a fit, so several faults can
// be recorded.
void findAddressFaults(const ExpectedImage &expected, const std::uint8_t *window, Comparison &c) {
    for (int line = 0; line < addressLines; ++line) {
        const std::size_t mask = std::size_t{1} << line;
        for (int value = 0; value < 2; ++value)
            if (readThrough(expected, window, [&](std::size_t i) { return value ? i | mask : i & ~mask; }))
                c.faults.push_back({FaultKind::addressLine, line, value});
    }
    if (readThrough(expected, window, [](std::size_t i) { return i ^ halfSize; }))
        c.faults.push_back({FaultKind::halvesSwapped});
}

// The window holds the image moved by shift bytes (to higher addresses when
// positive), and the move explains a difference.
bool shiftedBy(const ExpectedImage &expected, const std::uint8_t *window, long shift, const Comparison &c) {
    // Only the overlap is tested, as the other bytes have no counterpart. A shift of 3 tests
    // window[3] to window[8191] against image bytes 0 to 8188; a shift of -3 tests window[0] to
    // window[8188] against bytes 3 to 8191.
    const std::size_t from = shift > 0 ? static_cast<std::size_t>(shift) : 0;
    const std::size_t to = shift > 0 ? imageSize : imageSize - static_cast<std::size_t>(-shift);
    for (std::size_t i = from; i < to; ++i)
        if (window[i] != expected.bytes[static_cast<std::size_t>(static_cast<long>(i) - shift)]) return false;
    // An image with long equal stretches can match its own moved copy. If the image is all zero
    // and only byte 0 of the dump is wrong, a shift of 1 matches bytes 1 to 8191, but the
    // difference lies outside them and the shift is rejected.
    for (std::uint32_t a : c.differing)
        if (a >= from && a < to) return true;
    return false;
}

// A larger chip that holds the whole image where the move puts it is told
// by that place in the dump, which --offset takes; any other move by its bytes.
Fault shiftFault(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump, const Comparison &c, long shift) {
    // Signed, so that a place before the dump shows as negative: windowStart 0 and shift -16 give
    // -16, which is reported as a move. The bounds are tested before sameAsImage, which reads a
    // whole image from that place.
    const long start = static_cast<long>(c.windowStart) + shift;
    if (dump.size() > imageSize && start >= 0 && static_cast<std::size_t>(start) + imageSize <= dump.size() &&
        sameAsImage(expected, dump.data() + start))
        return {FaultKind::offset, 0, 0, start, true};
    return {FaultKind::offset, 0, 0, shift};
}

void findShift(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump, Comparison &c) {
    const std::uint8_t *window = dump.data() + c.windowStart;
    // Tries distances 1 to 4095, the move to higher addresses first, and records only the first
    // that fits, which is the shortest. Below this limit more than half of the image must still
    // match.
    for (long shift = 1; shift < longestShift; ++shift)
        for (long signed_ : {shift, -shift})
            if (shiftedBy(expected, window, signed_, c)) {
                c.faults.push_back(shiftFault(expected, dump, c, signed_));
                return;
            }
}

// Needs at least one difference. Blankness is judged on the whole dump, not the window, and ends
// the search; the other searches are independent and may each add faults.
void recognise(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump, Comparison &c) {
    for (std::uint8_t value : {std::uint8_t{0xff}, std::uint8_t{0x00}})
        if (allBytes(dump, value)) {
            c.faults.push_back({FaultKind::blank, 0, value});
            return;  // the other patterns would only restate it
        }
    findStuckBit(expected, dump, c);
    const std::uint8_t *window = dump.data() + c.windowStart;
    findAddressFaults(expected, window, c);
    findShift(expected, dump, c);
}

// A larger chip: equal when it holds the image in every part; else the
// first part that holds it is an offset to compare at.
void largerChip(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump, Comparison &c) {
    // equal must already be set. The number of copies goes into the offset field: a dump of 16384
    // bytes gives 16384 / 8192 = 2.
    if (c.equal) {
        c.faults.push_back({FaultKind::repeated, 0, 0, static_cast<long>(dump.size() / imageSize)});
        return;
    }
    // Looks only at multiples of imageSize, and 0 can be the answer when a later part differs. The
    // dump's length must be a multiple too, because sameAsImage reads a full image at each step.
    for (std::size_t at = 0; at < dump.size(); at += imageSize)
        if (sameAsImage(expected, dump.data() + at)) {
            c.faults.push_back({FaultKind::offset, 0, 0, static_cast<long>(at), true});
            return;
        }
}

// The column is not compared, so a run may go on across the columns of one character but ends at
// the next character.
bool samePlace(const TextPlace &a, const TextPlace &b) { return a.written == b.written && a.index == b.index; }

void groupRanges(const ExpectedImage &expected, Comparison &c) {
    for (std::uint32_t a : c.differing) {
        const TextPlace place = placeOf(expected, a % imageSize);
        DifferenceRange *last = c.ranges.empty() ? nullptr : &c.ranges.back();
        // differing is in ascending order, so only the last range can grow. A range never crosses
        // into the next copy of the image: 8191 and 8192 in a larger dump become two ranges, which
        // keeps end from falling below start when both are taken modulo imageSize.
        if (last && a == last->end + 1 && a % imageSize != 0 && samePlace(place, placeOf(expected, last->end % imageSize)))
            last->end = a;
        else
            c.ranges.push_back({a, a, place});
    }
}

std::string sectionName(const TextPlace &place) { return sectionLayout[place.written->section].name; }

// A text's characters as they show, glyphs of their own as themselves.
std::string visibleCodes(const std::vector<char32_t> &codes, std::size_t from, std::size_t count) {
    std::string text;
    for (std::size_t i = from; i < codes.size() && i - from < count; ++i) appendUtf8(text, glyphCharacter(codes[i]));
    return text;
}

// 'H' (Zeichen 1 von "Hallo")
std::string characterText(const TextPlace &place) {
    const std::vector<char32_t> &codes = place.written->codes;
    // index must not be negative, as the cast would make it huge; placeText returns for that case
    // before it calls this.
    const auto index = static_cast<std::size_t>(place.index);
    std::string quoted = visibleCodes(codes, 0, textShown);
    if (codes.size() > textShown) quoted += "...";
    std::string shown = "'";
    shown += visibleCodes(codes, index, 1);
    shown += "' (Zeichen " + std::to_string(index + 1) + " von \"";
    shown += quoted;
    shown += "\")";
    return shown;
}

// Where in the source's text an address lies; empty for an image.
std::string placeText(const ExpectedImage &expected, const TextPlace &place) {
    // The checks build on each other: column is looked at only once index names a character.
    // Positions count from 0 but are shown from 1, so column 0 reads "Spalte 1".
    if (!expected.fromSource) return "";
    if (!place.written->hasText) return "kein Text";
    if (place.index < 0) return "Auff\u00fcllung hinter dem Text";
    if (place.column < 0) return "Abstand hinter " + characterText(place);
    return characterText(place) + ", Spalte " + std::to_string(place.column + 1);
}

std::string bitsText(std::uint8_t read, std::uint8_t wanted) {
    const unsigned flipped = read ^ wanted;
    // Up to two wrong bits are named one by one, more are shown as whole bytes: $05 read for $00
    // names bits 0 and 2, $07 read for $00 gives "gelesen $07, erwartet $00".
    if (std::popcount(flipped) > 2) {
        std::string r = hexAddress(read), w = hexAddress(wanted);
        return "gelesen $" + r.substr(r.size() - 2) + ", erwartet $" + w.substr(w.size() - 2);
    }
    std::string text;
    for (int bit = 0; bit < pixelRows; ++bit) {
        if (!((flipped >> bit) & 1)) continue;
        if (!text.empty()) text += ", ";
        text += "Bit " + std::to_string(bit) + " gelesen " + std::to_string((read >> bit) & 1) + ", erwartet " +
                std::to_string((wanted >> bit) & 1);
    }
    return text;
}

// "TEXT1 $0002" and, where the dump's address is another, "(im Dump $2002)".
std::string addressText(const Comparison &c, const TextPlace &place, std::uint32_t a) {
    std::string text = sectionName(place) + " " + hexAddress(a % imageSize);
    if (c.windowStart + a != a % imageSize) text += " (im Dump " + hexAddress(static_cast<std::uint32_t>(c.windowStart + a)) + ")";
    return text;
}

std::string byteLine(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump, const Comparison &c,
                     std::uint32_t a) {
    // Looked up for each byte instead of taken from the range, because the column can change
    // within it.
    const TextPlace place = placeOf(expected, a % imageSize);
    std::string where = placeText(expected, place);
    return addressText(c, place, a) + ": " + (where.empty() ? "" : where + ", ") +
           bitsText(dump[c.windowStart + a], expectedAt(expected, a)) + "\n";
}

std::string rangeLines(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump, const Comparison &c,
                       const DifferenceRange &range) {
    if (range.start == range.end) return byteLine(expected, dump, c, range.start);
    // Both ends count: 3 to 10 is 8 bytes, all shown; 3 to 11 is 9, of which 8 are shown and the
    // rest becomes "1 Byte mehr".
    const std::size_t count = range.end - range.start + 1;
    std::string where = placeText(expected, range.place);
    std::string text = addressText(c, range.place, range.start) + "-" + hexAddress(range.end % imageSize) + " (" +
                       std::to_string(count) + " Bytes)" + (where.empty() ? "" : ": " + where) + "\n";
    for (std::uint32_t a = range.start; a <= range.end && a - range.start < bytesShownPerRange; ++a)
        text += "  " + byteLine(expected, dump, c, a);
    if (count > bytesShownPerRange)
        text += "  ... " + std::to_string(count - bytesShownPerRange) +
                (count - bytesShownPerRange == 1 ? " Byte mehr\n" : " Bytes mehr\n");
    return text;
}

// Which fields matter depends on the kind. offset has three uses: a dump address when chipPart is
// set, otherwise a signed distance, and for repeated the number of copies.
std::string faultLine(const Fault &fault, const Comparison &c) {
    const std::string chip = std::to_string(c.dumpSize) + " Bytes";
    switch (fault.kind) {
    case FaultKind::blank: {
        const std::string value = fault.value ? "$ff" : "$00";
        return "der Chip ist leer (alle Bytes " + value + ")";
    }
    case FaultKind::stuckBit:
        return "Datenbit " + std::to_string(fault.number) + " h\u00e4ngt auf " + std::to_string(fault.value) +
               " (D" + std::to_string(fault.number) + "; jede Abweichung ist dieses Bit)";
    case FaultKind::addressLine:
        return "Adressleitung A" + std::to_string(fault.number) + " h\u00e4ngt auf " + std::to_string(fault.value) +
               " (der Dump ist das Bild, mit diesem Fehler gelesen)";
    case FaultKind::halvesSwapped: return "die H\u00e4lften sind vertauscht ($0000-$0fff und $1000-$1fff)";
    case FaultKind::offset:
        if (fault.chipPart)
            return "gr\u00f6\u00dferer Chip (" + chip + "), das Bild steht ab " +
                   hexAddress(static_cast<std::uint32_t>(fault.offset)) + " (--offset " + std::to_string(fault.offset) +
                   " vergleicht dort)";
        return "um " + std::to_string(fault.offset > 0 ? fault.offset : -fault.offset) + " Bytes zu " +
               (fault.offset > 0 ? "h\u00f6heren" : "niedrigeren") + " Adressen verschoben";
    case FaultKind::repeated:
        return "gr\u00f6\u00dferer Chip (" + chip + "), er h\u00e4lt das Bild " + std::to_string(fault.offset) +
               " Mal hintereinander";
    }
    return "";
}

const char *faultKindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::blank: return "blank";
    case FaultKind::stuckBit: return "stuck-bit";
    case FaultKind::addressLine: return "address-line";
    case FaultKind::halvesSwapped: return "halves-swapped";
    case FaultKind::offset: return "offset";
    case FaultKind::repeated: return "repeated";
    }
    return "";
}

std::string faultJson(const Fault &fault) {
    std::string text = "{\"kind\":" + jsonString(faultKindName(fault.kind));
    switch (fault.kind) {
    case FaultKind::blank: text += ",\"value\":" + std::to_string(fault.value); break;
    case FaultKind::stuckBit:
        text += ",\"bit\":" + std::to_string(fault.number) + ",\"value\":" + std::to_string(fault.value);
        break;
    case FaultKind::addressLine:
        text += ",\"line\":" + std::to_string(fault.number) + ",\"value\":" + std::to_string(fault.value);
        break;
    case FaultKind::offset: text += ",\"offset\":" + std::to_string(fault.offset); break;
    case FaultKind::repeated: text += ",\"count\":" + std::to_string(fault.offset); break;
    case FaultKind::halvesSwapped: break;
    }
    return text + "}";
}

std::string rangeJson(const ExpectedImage &expected, const Comparison &c, const DifferenceRange &range) {
    const TextPlace &place = range.place;
    // start and end are image addresses, while dumpStart counts from the dump's first byte: a
    // range at 8194 with windowStart 0 gives start 2 and dumpStart 8194.
    std::string text = "{\"section\":" + jsonString(sectionName(place)) +
                       ",\"start\":" + std::to_string(range.start % imageSize) +
                       ",\"end\":" + std::to_string(range.end % imageSize) +
                       ",\"dumpStart\":" + std::to_string(c.windowStart + range.start);
    if (expected.fromSource) {
        if (place.index < 0) {
            text += ",\"char\":null";
        } else {
            // index and column count from 1 as in the report, the gap behind a character has
            // column null, and text is not cut at 40 characters.
            const std::vector<char32_t> &t = place.written->codes;
            text += ",\"char\":" + jsonString(visibleCodes(t, static_cast<std::size_t>(place.index), 1)) +
                    ",\"index\":" + std::to_string(place.index + 1) +
                    ",\"column\":" + (place.column < 0 ? "null" : std::to_string(place.column + 1)) +
                    ",\"text\":" + jsonString(visibleCodes(t, 0, t.size()));
        }
    }
    return text + "}";
}

}  // namespace

// An offset of 0 differs from a negative one: on a 16384-byte dump it compares the first 8192
// bytes, while -1 compares them all. A whole image must fit into the dump from the place compared,
// because the loop and the fault searches index it directly.
Comparison compareDump(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump, long offset) {
    Comparison c;
    c.dumpSize = dump.size();
    c.windowStart = offset >= 0 ? static_cast<std::size_t>(offset) : 0;
    // At an offset, one image's worth; else the whole dump, a larger chip
    // against the image repeated.
    c.compared = offset >= 0 ? imageSize : dump.size();
    for (std::size_t i = 0; i < c.compared; ++i)
        if (dump[c.windowStart + i] != expectedAt(expected, i)) c.differing.push_back(static_cast<std::uint32_t>(i));
    c.differences = c.differing.size();
    c.equal = c.differing.empty();
    // Runs after equal is set and before recognise, so that its finding comes first in faults.
    if (offset < 0 && dump.size() > imageSize) largerChip(expected, dump, c);
    if (!c.equal) recognise(expected, dump, c);
    groupRanges(expected, c);
    return c;
}

std::string verifyReport(const ExpectedImage &expected, const std::vector<std::uint8_t> &dump,
                         const Comparison &c, const std::string &expectedName, const std::string &dumpName) {
    std::string text;
    if (c.windowStart > 0)
        text += "verglichen ab " + hexAddress(static_cast<std::uint32_t>(c.windowStart)) + " von " + dumpName + " (" +
                std::to_string(c.dumpSize) + " Bytes)\n";
    if (c.equal)
        text += dumpName + " stimmt mit " + expectedName + " \u00fcberein (" + std::to_string(c.compared) + " Bytes)\n";
    else
        text += dumpName + " weicht von " + expectedName + " ab: " + std::to_string(c.differences) +
                (c.differences == 1 ? " Byte in " : " Bytes in ") +
                std::to_string(c.ranges.size()) + (c.ranges.size() == 1 ? " Bereich\n" : " Bereichen\n");
    // Printed for an equal dump too, since a larger chip that repeats the image carries the
    // repeated fault.
    for (const Fault &fault : c.faults) text += "Befund: " + faultLine(fault, c) + "\n";
    for (std::size_t i = 0; i < c.ranges.size() && i < rangesShown; ++i)
        text += rangeLines(expected, dump, c, c.ranges[i]);
    if (c.ranges.size() > rangesShown)
        text += "... " + std::to_string(c.ranges.size() - rangesShown) +
                (c.ranges.size() - rangesShown == 1 ? " Bereich" : " Bereiche") + " mehr (--json nennt alle)\n";
    return text;
}

std::string verifyJson(const ExpectedImage &expected, const Comparison &c) {
    // Takes no dump, so it tells where bytes differ but not what was read. Both lists are
    // complete, and an empty one gives [].
    std::string text = "{\"equal\":" + std::string(c.equal ? "true" : "false") +
                       ",\"differences\":" + std::to_string(c.differences) +
                       ",\"size\":" + std::to_string(c.dumpSize) +
                       ",\"offset\":" + std::to_string(c.windowStart) + ",\"ranges\":[";
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
        if (i) text += ',';
        text += rangeJson(expected, c, c.ranges[i]);
    }
    text += "],\"patterns\":[";
    for (std::size_t i = 0; i < c.faults.size(); ++i) {
        if (i) text += ',';
        text += faultJson(c.faults[i]);
    }
    return text + "]}\n";
}

}  // namespace vikoran::bild
