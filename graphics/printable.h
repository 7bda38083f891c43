// A value as the kit writes it into a line of its own (a refusal, a line of
// the picture log): control bytes as \xHH, so that the line stays one line
// whatever the value holds; and a setting as such a line names it.
#pragma once

#include <cstddef>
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

// A setting and its value as a line of the kit names them: "NAME=value",
// the value printable and cut short where it is long.
inline std::string setting_and_value(std::string_view name, std::string_view value) {
    constexpr std::size_t kShown = 80;
    return printable(name) + "=" + printable(value.substr(0, kShown)) + (value.size() > kShown ? "..." : "");
}

}  // namespace graphics
