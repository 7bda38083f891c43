// Key codes from SDL keyboard events.
#include "window_sdl_keys.h"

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
// its control code, a character key its character, anything else 0.
int code_without_text(const SDL_Keysym& key) {
    if ((key.mod & KMOD_CTRL) && key.sym >= 'a' && key.sym <= 'z') return int(key.sym - 'a' + 1);
    if (key.sym >= ' ' && key.sym < 127) return int(key.sym);
    return 0;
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

void SdlKeyReader::key_down(const SDL_Keysym& key, KeyQueue& keys) {
    flush(keys);
    if (const auto code = fixed_code(key.sym)) {
        if (*code >= 0) keys.push(*code);
        return;
    }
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
