// Turns SDL's keyboard events into key codes, one code per key press. SDL
// reports a key that types a character twice, as a key-down and then as text;
// the key-down of such a key is held back until its text arrives, and gives a
// code of its own only when no text follows in the same batch of events.
#pragma once

#include <SDL.h>

#include <optional>

#include "key_queue.h"

namespace graphics {

class SdlKeyReader {
public:
    void key_down(const SDL_Keysym& key, KeyQueue& keys);
    void text(const char* utf8, KeyQueue& keys);
    // The end of a batch of events: a held-back key-down that got no text
    // gives its own code now.
    void flush(KeyQueue& keys);

private:
    std::optional<int> held_;
};

}  // namespace graphics
