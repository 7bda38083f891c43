// Windows' text for the kit's Windows files (graphics/os/windows.cpp, the
// Win32 window): UTF-8, the kit's, as Windows' UTF-16, and the system's
// message for an error code. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace graphics::os {

// The UTF-16 form of UTF-8 text in `out`. Text that is not UTF-8 answers
// false, or with `replace_invalid` has its bad bytes replaced (a title should
// still show), and answers true.
bool utf16(std::string_view text, std::wstring& out, bool replace_invalid = false);

// The system's message for an error code (GetLastError's), in English where
// the system has it, without its line break or final full stop.
std::string system_message(unsigned long code);

}  // namespace graphics::os
