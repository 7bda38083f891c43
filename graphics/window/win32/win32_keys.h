// Key codes from Windows' keyboard messages: virtual keys as the kit's named
// keys and key-downs (graphics/keys.h decides the codes). Platform-free in
// its terms, so that the mapping is tested on any system: the virtual key
// codes are Windows' own numbers.
#pragma once

#include <cstdint>

#include "keys.h"

namespace graphics::win32 {

// A WM_KEYDOWN or WM_SYSKEYDOWN as the backend sees it.
struct KeyMessage {
    unsigned virtual_key = 0;  // VK_*
    bool extended = false;     // bit 24 of the message's lParam: the arrow block rather than the keypad
    // What MapVirtualKey(MAPVK_VK_TO_CHAR) answers for the key: its
    // unshifted character in the low 16 bits, the top bit set for a dead key.
    std::uint32_t character = 0;
    bool ctrl = false;  // Ctrl is held
};

// The kit's terms for the key-down.
KeyDown key_down_of(const KeyMessage& message);

// Whether the key-down is handed to TranslateMessage, which makes the
// WM_CHAR of the character it types (or WM_DEADCHAR for a dead key). A key
// that never types is not: TranslateMessage would make a control character
// for Enter, Backspace, Tab and Esc, a second code for one press.
bool translates(const KeyDown& key);

// Typed characters from WM_CHAR, one UTF-16 unit at a time: a character
// beyond the Basic Multilingual Plane comes as two units and is one press.
class TypedCharacters {
public:
    // The code of the character the unit completes, or -1 where it completes
    // none (the first half of a pair).
    int code_of_unit(std::uint16_t unit);

private:
    bool high_half_ = false;
};

}  // namespace graphics::win32
