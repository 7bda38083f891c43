// The keys the kit names and the codes getch hands out for them (the table in
// graphics.h), and how key presses become codes, one code per press. A window
// backend maps its own key symbols to the kit's terms (KeyDown) and hands its
// key-downs and typed characters to a KeyPresses; the codes are decided here.
//
// Window systems report a key that types a character twice: as a key-down,
// and then as the character it typed (SDL's key-down and text input events;
// Windows' WM_KEYDOWN and the WM_CHAR that TranslateMessage makes of it). The
// key-down of such a key is held back until its character comes, and gives a
// code of its own only when none follows in the same batch of events (Ctrl
// with a letter, the keypad with NumLock off, a key that types nothing). That
// is the same on every window system, so it lives here; telling which
// key-downs an input method takes is the backend's (on X11, the SDL backend
// follows the X server's own events).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "key_queue.h"

namespace graphics {

// The keys the kit names. The keypad's digit keys and its decimal point type
// their character with NumLock on; with NumLock off (or with Shift) they type
// nothing and stand for the arrow block's keys: 7 Home, 8 Up, 9 Page Up,
// 4 Left, 6 Right, 1 End, 2 Down, 3 Page Down, 0 Insert, the point Delete;
// 5 stands for none. The keypad's Enter is Enter.
enum class Key {
    Enter, Backspace, Tab, Escape,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9, KeypadPoint,
};

// The code of a press of the key that types no character: Enter 13,
// Backspace 8, Tab 9, Esc 27, the arrows, Home, End, Page Up, Page Down,
// Insert, Delete their classic keyboard scan codes (Up 72, Down 80, Left 75,
// Right 77, Home 71, End 79, Page Up 73, Page Down 81, Insert 82, Delete 83),
// F1 to F10 59 to 68, F11 133, F12 134; a keypad key the code of the key it
// stands for, and the keypad's 5 0.
int code_of(Key key);
// Whether a press of the key may type a character, whose code it then gives
// in place of its own: the keypad's digits and point (with NumLock on).
bool may_type(Key key);

// The code of a typed character: a Latin-1 character is its own code, any
// other 0.
int code_of_character(char32_t character);
// The length in bytes of the UTF-8 character at the start of `text`, and its
// value in `character`; 0 (and 0) where the text is empty or does not start
// with one.
std::size_t utf8_character(std::string_view text, char32_t& character);
// The code of the first character of non-empty UTF-8 text; 0 where it is not
// Latin-1 or the text is not UTF-8.
int code_of_utf8(const char* text);

// A key-down in the kit's terms.
struct KeyDown {
    enum class Kind {
        Named,     // a key the kit names: `key`
        Modifier,  // a modifier or lock key alone (Shift, Ctrl, Alt, Caps Lock, NumLock, ...): no code
        Other,     // any other key, which may type a character: `character`
    };
    Kind kind = Kind::Other;
    Key key = Key::Enter;
    // The character the key stands for, unshifted ('a' for the A key), or 0
    // where it stands for none.
    char32_t character = 0;
    bool ctrl = false;  // Ctrl is held
    // An input method takes the press (a dead key, the Compose key, a key of
    // their sequence): what the sequence makes comes as a typed character, so
    // a key that may type gives no code of its own. A key that never types
    // gives its code all the same.
    bool taken_by_input_method = false;

    static KeyDown named(Key key) { return {Kind::Named, key}; }
    static KeyDown modifier() { return {Kind::Modifier}; }
    static KeyDown other(char32_t character, bool ctrl = false) { return {Kind::Other, Key::Enter, character, ctrl}; }
};

// The code a key-down gives when no character follows it: a named key its
// code; Ctrl with a letter its control code (Ctrl-A 1); another key the
// character it stands for, where that is printable ASCII; anything else 0. A
// modifier gives none.
std::optional<int> code_without_text(const KeyDown& key);

// One code per key press, from a window system's key-downs and typed
// characters in the order it reports them, a batch at a time.
class KeyPresses {
public:
    // A key went down. A key that never types gives its code now; one that
    // may type is held back until its character comes.
    void down(const KeyDown& key, KeyQueue& keys);
    // A character was typed, with the code code_of_character gives it: the
    // held-back key's character, or one an input method made; one code either
    // way.
    void typed(int code, KeyQueue& keys);
    // The end of a batch of events: a held-back key-down that got no
    // character gives its own code now.
    void flush(KeyQueue& keys);

private:
    std::optional<int> held_;
};

}  // namespace graphics
