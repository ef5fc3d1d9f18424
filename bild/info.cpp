/*
 * Turns one image into either an aligned German table or a single JSON object. Both take size and
 * checksums from the whole byte vector, then walk sectionsInOrder and fill each row from
 * sectionLayout and litLength, the dark count being capacity less used. A half's text section
 * covers the addresses of its blocks too, so the rows overlap and do not add up to the image size.
 * Sections are read through a bare pointer, so the vector must reach the end of the last section.
 */
#include "bild/info.h"

#include <cstdio>

#include "bild/jsonText.h"
#include "bild/view.h"
#include "common/sections.h"

namespace vikoran::bild {

namespace {

// 0xff or 0x00 when every byte is that value, else -1.
int blankValue(const std::vector<std::uint8_t> &bytes) {
    // 0xff is tried first, so an empty vector, which passes both tests, gives 0xff.
    for (int value : {0xff, 0x00}) {
        bool all = true;
        for (std::uint8_t b : bytes) all = all && b == value;
        if (all) return value;
    }
    return -1;
}

const char *formatTitle(ImageFormat format) {
    switch (format) {
    case ImageFormat::intelHex: return "Intel HEX";
    case ImageFormat::sRecord: return "Motorola S-Record";
    case ImageFormat::binary: break;
    }
    return "Bin\u00e4rdatei";
}

// The sections in address order: each half's text, then its blocks.
std::vector<int> sectionsInOrder() {
    std::vector<int> order;
    for (int half = 0; half < halfCount; ++half) {
        order.push_back(wholeHalfSection(half));
        for (int i = 0; i < blocksPerHalf; ++i) order.push_back(firstBlockOf(half) + i);
    }
    return order;
}

// The width counts bytes, not characters, and longer text stays uncut. "120" at width 10 with
// right set becomes seven blanks and then 120.
std::string padded(std::string text, std::size_t width, bool right) {
    while (text.size() < width) text = right ? " " + text : text + " ";
    return text;
}

// The digits are a minimum: 0x1a2 with 4 gives $01a2.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "$%0*x", digits, value);
    return text;
}

}  // namespace

std::string infoReport(const std::string &name, const std::vector<std::uint8_t> &bytes, ImageFormat format) {
    const int blank = blankValue(bytes);
    std::string text = "Datei:   " + name + "\n";
    text += std::string("Format:  ") + formatTitle(format) + "\n";
    text += "Gr\u00f6\u00dfe:   " + std::to_string(bytes.size()) + " Bytes\n";
    text += "Summe:   " + hex(byteSum16(bytes.data(), bytes.size()), 4) + " (Bytesumme modulo 65536)\n";
    text += "CRC-32:  " + hex(crc32Of(bytes.data(), bytes.size()), 8) + "\n";
    // The test for -1 must come first, since -1 would also count as true in the inner choice
    // between $ff and $00.
    text += std::string("Leer:    ") + (blank < 0 ? "nein" : blank ? "ja, alle Bytes $ff" : "ja, alle Bytes $00") + "\n";
    text += "\nAbschnitt  Adressen   benutzt  dunkel\n";
    for (int section : sectionsInOrder()) {
        const SectionLayout &layout = sectionLayout[section];
        const int used = litLength(bytes.data(), section);
        char range[16];
        // The end address is inclusive, hence the -1: 256 columns from 0 would print as 0000-00ff.
        std::snprintf(range, sizeof range, "%04x-%04x", layout.address, layout.address + layout.capacity - 1);
        text += padded(layout.name, 11, false) + range + padded(std::to_string(used), 10, true) +
                padded(std::to_string(layout.capacity - used), 8, true) + "\n";
    }
    return text;
}

std::string infoJson(const std::vector<std::uint8_t> &bytes, ImageFormat format) {
    const int blank = blankValue(bytes);
    // Numbers are decimal here, unlike the report's hex. The blank field is 255, 0 or null.
    std::string text = "{\"size\":" + std::to_string(bytes.size()) + ",\"format\":" + jsonString(formatName(format)) +
                       ",\"sum16\":" + std::to_string(byteSum16(bytes.data(), bytes.size())) +
                       ",\"crc32\":" + std::to_string(crc32Of(bytes.data(), bytes.size())) +
                       ",\"blank\":" + (blank < 0 ? "null" : std::to_string(blank)) + ",\"sections\":[";
    bool first = true;
    for (int section : sectionsInOrder()) {
        const SectionLayout &layout = sectionLayout[section];
        const int used = litLength(bytes.data(), section);
        text += std::string(first ? "" : ",") + "{\"name\":" + jsonString(layout.name) +
                ",\"start\":" + std::to_string(layout.address) +
                ",\"end\":" + std::to_string(layout.address + layout.capacity - 1) + ",\"used\":" + std::to_string(used) +
                ",\"dark\":" + std::to_string(layout.capacity - used) + "}";
        first = false;
    }
    return text + "]}\n";
}

}  // namespace vikoran::bild
