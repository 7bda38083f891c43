// A value as the kit writes it into a line of its own (a refusal, a line of
// the picture log): control bytes as \xHH, so that the line stays one line
// whatever the value holds; a setting as such a line names it; and text as
// UTF-8, whatever bytes it was given.
#pragma once

#include <algorithm>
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

// The text as UTF-8: each byte or cut-short sequence that is no UTF-8
// character (an overlong form, a surrogate, past U+10FFFF) replaced by
// U+FFFD, as a window system that takes only UTF-8 needs it.
inline std::string valid_utf8(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        // The second byte's range: narrower after the leads whose full
        // range would hold overlong forms, surrogates or too large a value.
        const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        std::size_t good = length == 0 ? 0 : 1;
        while (good < length && at + good < text.size()) {
            const auto next = static_cast<unsigned char>(text[at + good]);
            if (next < (good == 1 ? low : 0x80) || next > (good == 1 ? high : 0xBF)) break;
            ++good;
        }
        if (length != 0 && good == length) {
            out.append(text.substr(at, length));
        } else {
            out += "\xEF\xBF\xBD";
        }
        at += std::max<std::size_t>(good, 1);
    }
    return out;
}

}  // namespace graphics
