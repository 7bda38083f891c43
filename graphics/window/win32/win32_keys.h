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
    bool alt = false;   // Alt is held: bit 29 of the lParam of a WM_SYSKEYDOWN
};

// The kit's terms for the key-down.
KeyDown key_down_of(const KeyMessage& message);

// Whether a WM_SYSKEYDOWN is the window's rather than the program's, to be
// handed to Windows' own handling, and gives no code: Alt+F4, which closes
// the window. Alt with any other key is a key press of the program's, as on
// Linux: Alt+Space too, which would open the window menu and hold the
// program in Windows' menu loop, its animation stopped, until two Escs close
// it (the icon of the title bar still opens it), and F10, which Windows would
// take as the key of a menu bar the window does not have.
bool is_windows_own(const KeyMessage& message);

// One code per key press from a window's keyboard messages, in the order the
// message queue gives them, a batch at a time.
class KeyReader {
public:
    // A WM_KEYDOWN (or the WM_SYSKEYDOWN of a key the program takes). Answers
    // whether the message is to be handed to TranslateMessage, which makes
    // the WM_CHAR of the character the key types (or WM_DEADCHAR for a dead
    // key). A key that never types is not: TranslateMessage would make a
    // control character of Enter, Backspace, Tab and Esc, a second code for
    // one press.
    bool key_down(const KeyMessage& message, KeyQueue& keys);
    // A WM_CHAR, or the WM_SYSCHAR of a key typed with Alt: one UTF-16 unit
    // of a typed character. A character beyond the Basic Multilingual Plane
    // comes as two units and is one press. A control character (below 32, or
    // 127) is what TranslateMessage makes of Ctrl with a key (Ctrl+[ Esc's
    // 27, Ctrl+@ 0, Ctrl+A 1): it is not the press's code, the key-down's is,
    // as on every window system (Ctrl+[ 91, Ctrl+A 1).
    void character(std::uint16_t unit, KeyQueue& keys);
    // The queue is empty for now: a held-back key-down that got no character
    // gives its own code.
    void flush(KeyQueue& keys) { presses_.flush(keys); }

private:
    KeyPresses presses_;
    bool high_half_ = false;  // the first unit of a pair came
};

}  // namespace graphics::win32
