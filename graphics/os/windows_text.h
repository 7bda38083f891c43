// Windows' text for the kit's Windows files (graphics/os/windows.cpp, the
// Win32 window) and the tests' own: UTF-8, the kit's, as Windows' UTF-16 and
// back, and the system's message for an error code. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace graphics::os {

// The UTF-16 form of UTF-8 text in `out`. Text that is not UTF-8 answers
// false, or with `replace_invalid` has its bad bytes replaced (a title should
// still show), and answers true.
inline bool utf16(std::string_view text, std::wstring& out, bool replace_invalid = false) {
    out.clear();
    if (text.empty()) return true;
    const DWORD flags = replace_invalid ? 0 : MB_ERR_INVALID_CHARS;
    const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) return false;
    out.resize(std::size_t(length));
    MultiByteToWideChar(CP_UTF8, flags, text.data(), int(text.size()), out.data(), length);
    return true;
}

// The same, bad bytes replaced, as a value.
inline std::wstring utf16(std::string_view text) {
    std::wstring out;
    utf16(text, out, true);
    return out;
}

// The UTF-8 form of UTF-16 text; unpaired surrogates are replaced.
inline std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}

// The system's message for an error code (GetLastError's), in English where
// the system has it, without its line break or final full stop. Where the
// system has none (Wine lacks some), the kit's own words for what the code
// means where the kit meets it, or else the number, said to be Windows' error.
std::string system_message(unsigned long code);

}  // namespace graphics::os
