// Key codes from SDL keyboard events: SDL's key symbols as the kit's named
// keys and key-downs (graphics/keys.h decides the codes), and on X11 the
// presses libX11's input method takes, told by the X server's events SDL
// passes on. Reads no settings.
#include "sdl_keys.h"

#include <SDL_syswm.h>

#include <cstring>
#include <utility>

namespace graphics {

namespace {

// Whether the event is the X server's event of a key press, as SDL passes it on.
bool is_x_key_press(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return false;
    const SDL_SysWMmsg& msg = *event.syswm.msg;
    return msg.subsystem == SDL_SYSWM_X11 && msg.msg.x11.event.type == KeyPress;
}

// The kit's terms for an SDL key.
KeyDown key_down_of(const SDL_Keysym& key) {
    const SDL_Keycode sym = key.sym;
    switch (sym) {
        case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_RETURN2: return KeyDown::named(Key::Enter);
        case SDLK_BACKSPACE: return KeyDown::named(Key::Backspace);
        case SDLK_TAB: return KeyDown::named(Key::Tab);
        case SDLK_ESCAPE: return KeyDown::named(Key::Escape);
        case SDLK_UP: return KeyDown::named(Key::Up);
        case SDLK_DOWN: return KeyDown::named(Key::Down);
        case SDLK_LEFT: return KeyDown::named(Key::Left);
        case SDLK_RIGHT: return KeyDown::named(Key::Right);
        case SDLK_HOME: return KeyDown::named(Key::Home);
        case SDLK_END: return KeyDown::named(Key::End);
        case SDLK_PAGEUP: return KeyDown::named(Key::PageUp);
        case SDLK_PAGEDOWN: return KeyDown::named(Key::PageDown);
        case SDLK_INSERT: return KeyDown::named(Key::Insert);
        case SDLK_DELETE: return KeyDown::named(Key::Delete);
        case SDLK_F1: case SDLK_F2: case SDLK_F3: case SDLK_F4: case SDLK_F5: case SDLK_F6:
        case SDLK_F7: case SDLK_F8: case SDLK_F9: case SDLK_F10: case SDLK_F11: case SDLK_F12:
            return KeyDown::named(Key(int(Key::F1) + int(sym - SDLK_F1)));
        case SDLK_KP_0: return KeyDown::named(Key::Keypad0);
        case SDLK_KP_1: case SDLK_KP_2: case SDLK_KP_3: case SDLK_KP_4: case SDLK_KP_5:
        case SDLK_KP_6: case SDLK_KP_7: case SDLK_KP_8: case SDLK_KP_9:
            return KeyDown::named(Key(int(Key::Keypad1) + int(sym - SDLK_KP_1)));
        case SDLK_KP_PERIOD: return KeyDown::named(Key::KeypadPoint);
        case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT: case SDLK_RSHIFT:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
        case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
            return KeyDown::modifier();
        default:
            // A character key's symbol is the character it stands for; the
            // others (SDLK_SCANCODE_MASK set) stand for none.
            return KeyDown::other(sym >= 0 && sym < 0x110000 ? char32_t(sym) : 0, (key.mod & KMOD_CTRL) != 0);
    }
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
        case SDL_KEYDOWN: {
            KeyDown down = key_down_of(event.key.keysym);
            down.taken_by_input_method = x11_events_ && !after_x_press;
            presses_.down(down, keys);
            break;
        }
        case SDL_TEXTINPUT:
            if (event.text.text[0] != '\0') presses_.typed(code_of_utf8(event.text.text), keys);
            break;
        default:
            break;
    }
}

}  // namespace graphics
