// A value as the kit writes it into a line of its own (a refusal, a line of
// the picture log): control bytes as \xHH, so that the line stays one line
// whatever the value holds.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace graphics {

inline std::string printable(std::string_view value) {
    std::string shown;
    for (const char byte : value) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += byte;
        }
    }
    return shown;
}

}  // namespace graphics
