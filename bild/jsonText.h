// Small pieces of hand-written JSON.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vikoran::bild {

// A JSON string of UTF-8 text, quotes and control characters escaped.
inline std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace vikoran::bild
