// Key codes from SDL keyboard events.
#include "sdl_keys.h"

#include <SDL_syswm.h>

#include <cstring>
#include <utility>

namespace graphics {

namespace {

// The code of a key that never types a character, or nothing for a key that
// may type one (its text decides). A modifier alone gives no code: -1.
std::optional<int> fixed_code(SDL_Keycode key) {
    switch (key) {
        case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_RETURN2: return 13;
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        case SDLK_ESCAPE: return 27;
        case SDLK_UP: return 72;
        case SDLK_DOWN: return 80;
        case SDLK_LEFT: return 75;
        case SDLK_RIGHT: return 77;
        case SDLK_HOME: return 71;
        case SDLK_END: return 79;
        case SDLK_PAGEUP: return 73;
        case SDLK_PAGEDOWN: return 81;
        case SDLK_INSERT: return 82;
        case SDLK_DELETE: return 83;
        case SDLK_F1: case SDLK_F2: case SDLK_F3: case SDLK_F4: case SDLK_F5:
        case SDLK_F6: case SDLK_F7: case SDLK_F8: case SDLK_F9: case SDLK_F10:
            return 59 + int(key - SDLK_F1);
        case SDLK_F11: return 133;
        case SDLK_F12: return 134;
        case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT: case SDLK_RSHIFT:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
        case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
            return -1;
        default:
            return std::nullopt;
    }
}

// The code a possibly-typing key gives when no text comes: Ctrl with a letter
// its control code, a character key its character, a digit key of the keypad
// (with NumLock off, or with Shift, it types no digit) the code of the arrow
// block's key it stands for, anything else 0.
int code_without_text(const SDL_Keysym& key) {
    if ((key.mod & KMOD_CTRL) && key.sym >= 'a' && key.sym <= 'z') return int(key.sym - 'a' + 1);
    if (key.sym >= ' ' && key.sym < 127) return int(key.sym);
    switch (key.sym) {
        case SDLK_KP_8: return 72;  // Up
        case SDLK_KP_2: return 80;  // Down
        case SDLK_KP_4: return 75;  // Left
        case SDLK_KP_6: return 77;  // Right
        case SDLK_KP_7: return 71;  // Home
        case SDLK_KP_1: return 79;  // End
        case SDLK_KP_9: return 73;  // Page Up
        case SDLK_KP_3: return 81;  // Page Down
        case SDLK_KP_0: return 82;  // Insert
        case SDLK_KP_PERIOD: return 83;  // Delete
        default: return 0;
    }
}

// Whether the event is the X server's event of a key press, as SDL passes it on.
bool is_x_key_press(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return false;
    const SDL_SysWMmsg& msg = *event.syswm.msg;
    return msg.subsystem == SDL_SYSWM_X11 && msg.msg.x11.event.type == KeyPress;
}

// The first code point of UTF-8 text as a key code: Latin-1 characters are
// their own code, anything beyond is 0.
int code_of_text(const unsigned char* s) {
    if (s[0] < 0x80) return s[0];
    if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
        const int point = (s[0] & 0x1F) << 6 | (s[1] & 0x3F);
        return point <= 0xFF ? point : 0;
    }
    return 0;
}

}  // namespace

SdlKeyReader::SdlKeyReader() {
    const char* driver = SDL_GetCurrentVideoDriver();
    x11_events_ = driver != nullptr && std::strcmp(driver, "x11") == 0;
    if (x11_events_) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void SdlKeyReader::event(const SDL_Event& event, KeyQueue& keys) {
    const bool after_x_press = std::exchange(after_x_press_, is_x_key_press(event));
    switch (event.type) {
        case SDL_KEYDOWN:
            key_down(event.key.keysym, x11_events_ && !after_x_press, keys);
            break;
        case SDL_TEXTINPUT:
            text(event.text.text, keys);
            break;
        default:
            break;
    }
}

void SdlKeyReader::key_down(const SDL_Keysym& key, bool taken_by_input_method, KeyQueue& keys) {
    flush(keys);
    if (const auto code = fixed_code(key.sym)) {
        if (*code >= 0) keys.push(*code);
        return;
    }
    // Its character, if any, comes as the text of the sequence.
    if (taken_by_input_method) return;
    held_ = code_without_text(key);
}

void SdlKeyReader::text(const char* utf8, KeyQueue& keys) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    if (s[0] == 0) return;
    // The text belongs to the held-back key-down; without one (an input method
    // committing text) it still stands for one press.
    held_.reset();
    keys.push(code_of_text(s));
}

void SdlKeyReader::flush(KeyQueue& keys) {
    if (held_) keys.push(*held_);
    held_.reset();
}

}  // namespace graphics
