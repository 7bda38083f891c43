// A browser's key values in the kit's terms.
#include "web_keys.h"

#include <array>
#include <utility>

namespace graphics::web {

namespace {

// The key values of the keys the kit names.
constexpr std::array<std::pair<std::string_view, Key>, 28> kNamed{{
    {"Enter", Key::Enter},     {"Backspace", Key::Backspace}, {"Tab", Key::Tab},
    {"Escape", Key::Escape},   {"Esc", Key::Escape},          {"ArrowUp", Key::Up},
    {"ArrowDown", Key::Down},  {"ArrowLeft", Key::Left},      {"ArrowRight", Key::Right},
    {"Home", Key::Home},       {"End", Key::End},             {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown}, {"Insert", Key::Insert},     {"Delete", Key::Delete},
    {"Clear", Key::Keypad5},  // the keypad's 5 with NumLock off
    {"F1", Key::F1}, {"F2", Key::F2}, {"F3", Key::F3}, {"F4", Key::F4}, {"F5", Key::F5}, {"F6", Key::F6},
    {"F7", Key::F7}, {"F8", Key::F8}, {"F9", Key::F9}, {"F10", Key::F10}, {"F11", Key::F11}, {"F12", Key::F12},
}};

// Modifier and lock keys alone give no code.
constexpr std::array<std::string_view, 15> kModifiers{
    "Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "CapsLock",
    "NumLock", "ScrollLock", "Fn", "FnLock", "Symbol", "SymbolLock"};

// The one character of UTF-8 text, or 0 where the text is empty, not UTF-8
// or more than one character (a key's name, such as "ContextMenu").
char32_t single_character(std::string_view text) {
    char32_t c = 0;
    return utf8_character(text, c) == text.size() ? c : 0;
}

bool printable(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

}  // namespace

KeyDown key_down_of(const KeyEvent& event, char32_t& text) {
    text = 0;
    const std::string_view key = event.key;
    if (event.composing || key == "Dead" || key == "Process" || key == "Compose") {
        KeyDown down = KeyDown::other(0, event.ctrl);
        down.taken_by_input_method = true;
        return down;
    }
    for (const auto& [name, named] : kNamed)
        if (key == name) return KeyDown::named(named);
    for (const std::string_view name : kModifiers)
        if (key == name) return KeyDown::modifier();
    char32_t c = single_character(key);
    if (!printable(c)) c = 0;
    // Ctrl with a key types nothing (Ctrl-A is its control code); AltGr,
    // which some systems report as Ctrl and Alt together, does type.
    const bool types = c != 0 && !(event.ctrl && !event.alt);
    if (types) text = c;
    // The keypad's digits and decimal point, with NumLock on.
    if (event.numpad && c >= '0' && c <= '9') return KeyDown::named(Key(int(Key::Keypad0) + int(c - '0')));
    if (event.numpad && (c == '.' || c == ',')) return KeyDown::named(Key::KeypadPoint);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';  // the key's unshifted character
    return KeyDown::other(c, event.ctrl);
}

void KeyReader::key_down(const KeyEvent& event, KeyQueue& keys) {
    char32_t text = 0;
    presses_.down(key_down_of(event, text), keys);
    if (text != 0) presses_.typed(code_of_character(text), keys);
}

void KeyReader::composed(std::string_view text, KeyQueue& keys) {
    // Each character its code, as though typed one after the other; the rest
    // of text that is not UTF-8 stands for one character past Latin-1.
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = utf8_character(text, c);
        presses_.typed(length != 0 ? code_of_character(c) : 0, keys);
        text.remove_prefix(length != 0 ? length : text.size());
    }
}

}  // namespace graphics::web
