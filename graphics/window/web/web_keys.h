// Key codes from a browser's keyboard events: the `key` of a keydown (the
// key's value under the keyboard's layout, "a", "Enter", "ArrowUp", "Dead")
// as the kit's named keys and key-downs (graphics/keys.h decides the codes).
// Platform-free, so that the mapping builds and is tested anywhere: the
// browser's values are plain strings.
//
// A browser reports a key that types a character once, with the character as
// its `key`; the reader hands it on as a key-down followed by its text, as
// the other window systems report it. A dead key ("Dead") and a press the
// input method takes ("Process", or one reported while a composition is on)
// type nothing themselves: the character they compose comes as the `key` of
// the next keydown, or as the text of a composition, and gives the one code.
// Text committed without a key of its own gives each of its characters its
// code, as though typed one by one.
#pragma once

#include <string_view>

#include "key_queue.h"
#include "keys.h"

namespace graphics::web {

// A keydown as the page reports it.
struct KeyEvent {
    std::string_view key;  // KeyboardEvent.key, in UTF-8
    bool ctrl = false;     // ctrlKey
    bool alt = false;      // altKey
    bool numpad = false;   // location is the keypad's
    bool composing = false;  // isComposing, or the input method's key code 229
};

// The kit's terms for the keydown; `text` is the character it types, or 0
// where it types none.
KeyDown key_down_of(const KeyEvent& event, char32_t& text);

class KeyReader {
public:
    void key_down(const KeyEvent& event, KeyQueue& keys);
    // Text an input method committed (a composition's end, or text put into
    // the page's field with no key of its own): one code per character.
    void composed(std::string_view text, KeyQueue& keys);
    // The end of a batch of events.
    void flush(KeyQueue& keys) { presses_.flush(keys); }

private:
    KeyPresses presses_;
};

}  // namespace graphics::web
