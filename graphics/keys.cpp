// The codes of the keys the kit names, and one code per key press.
#include "keys.h"

namespace graphics {

// Turns key presses into codes in a KeyQueue. KeyPresses::down takes a key's own code from
// code_without_text, then either queues it at once or keeps it in held_. The next call settles a
// held code: typed drops it in favour of the character's code, while flush or another down queues
// it. The UTF-8 functions stand apart and keep no state.
int code_of(Key key) {
    switch (key) {
        case Key::Enter: return 13;
        case Key::Backspace: return 8;
        case Key::Tab: return 9;
        case Key::Escape: return 27;
        case Key::Up: case Key::Keypad8: return 72;
        case Key::Down: case Key::Keypad2: return 80;
        case Key::Left: case Key::Keypad4: return 75;
        case Key::Right: case Key::Keypad6: return 77;
        case Key::Home: case Key::Keypad7: return 71;
        case Key::End: case Key::Keypad1: return 79;
        case Key::PageUp: case Key::Keypad9: return 73;
        case Key::PageDown: case Key::Keypad3: return 81;
        case Key::Insert: case Key::Keypad0: return 82;
        case Key::Delete: case Key::KeypadPoint: return 83;
        case Key::F1: case Key::F2: case Key::F3: case Key::F4: case Key::F5:
        case Key::F6: case Key::F7: case Key::F8: case Key::F9: case Key::F10:
            // Needs F1 to F10 to stay consecutive in Key: F10 gives 59 + 9 = 68.
            return 59 + (int(key) - int(Key::F1));
        case Key::F11: return 133;
        case Key::F12: return 134;
        case Key::Keypad5: return 0;
    }
    return 0;
}

// Relies on the keypad's digits and point being one unbroken run in Key.
bool may_type(Key key) { return key >= Key::Keypad0 && key <= Key::KeypadPoint; }

int code_of_character(char32_t character) { return character <= 0xFF ? int(character) : 0; }

std::size_t utf8_character(std::string_view text, char32_t& character) {
    character = 0;
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || text.size() < length) return 0;
    // Keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and the loop makes 3 << 6 |
    // 0x29 = 0xE9.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte(i) & 0x3F);
    }
    // Stored only once every continuation byte has passed, so a failure leaves 0.
    character = value;
    return length;
}

int code_of_utf8(const char* text) {
    char32_t character = 0;
    return utf8_character(text, character) != 0 ? code_of_character(character) : 0;
}

std::optional<int> code_without_text(const KeyDown& key) {
    switch (key.kind) {
        case KeyDown::Kind::Modifier: return std::nullopt;
        case KeyDown::Kind::Named: return code_of(key.key);
        case KeyDown::Kind::Other: break;
    }
    // Must come before the printable test, or Ctrl-C would give 99 instead of 3.
    if (key.ctrl && key.character >= 'a' && key.character <= 'z') return int(key.character - 'a' + 1);
    if (key.character >= ' ' && key.character < 127) return int(key.character);
    return 0;
}

void KeyPresses::down(const KeyDown& key, KeyQueue& keys) {
    // An earlier key still held got no character; queueing it first keeps the codes in press order
    // and leaves held_ free.
    flush(keys);
    const std::optional<int> code = code_without_text(key);
    // Only a modifier has no code; a code of 0 goes on and counts as a press.
    if (!code) return;
    if (key.kind == KeyDown::Kind::Named && !may_type(key.key)) {
        keys.push(*code);
        return;
    }
    // Its character, if any, comes as the text of the sequence.
    if (key.taken_by_input_method) return;
    held_ = code;
}

void KeyPresses::typed(int code, KeyQueue& keys) {
    // The character belongs to the held-back key-down; without one (an input
    // method committing text) it still stands for one press.
    held_.reset();
    keys.push(code);
}

void KeyPresses::flush(KeyQueue& keys) {
    // Tests for presence, not value, so a held 0 is queued too.
    if (held_) keys.push(*held_);
    held_.reset();
}

}  // namespace graphics
