// The forms of UTF-8, for every program that reads it: which lead bytes
// begin a character of how many bytes, and which values are characters at
// all (no overlong form, no surrogate).
#pragma once

#include <cstddef>
#include <string_view>

namespace vikoran {

struct Utf8Lead {
    int length;        // bytes of the whole character; 0 for a byte that begins none
    char32_t value;    // the value bits of the lead byte
    char32_t smallest; // a smaller value would be an overlong form
};

constexpr Utf8Lead utf8Lead(int lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, static_cast<char32_t>(lead & 0x1F), 0x80};
    if (lead >= 0xE0 && lead <= 0xEF) return {3, static_cast<char32_t>(lead & 0x0F), 0x800};
    if (lead >= 0xF0 && lead <= 0xF4) return {4, static_cast<char32_t>(lead & 0x07), 0x10000};
    return {0, 0, 0};
}

constexpr bool isUtf8Continuation(int c) { return c >= 0x80 && c <= 0xBF; }

constexpr bool isUtf8Character(char32_t value, char32_t smallest) {
    return value >= smallest && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

// The character that begins the text, if the text begins with a valid
// multi-byte character: gives its length, or 0.
constexpr std::size_t decodeUtf8(std::string_view text, char32_t &value) {
    if (text.empty()) return 0;
    Utf8Lead lead = utf8Lead(static_cast<unsigned char>(text[0]));
    if (lead.length == 0 || text.size() < static_cast<std::size_t>(lead.length)) return 0;
    value = lead.value;
    for (int i = 1; i < lead.length; ++i) {
        int c = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        if (!isUtf8Continuation(c)) return 0;
        value = value << 6 | static_cast<char32_t>(c & 0x3F);
    }
    return isUtf8Character(value, lead.smallest) ? static_cast<std::size_t>(lead.length) : 0;
}

}  // namespace vikoran
