// Turns SDL's keyboard events into key codes, one code per key press: SDL's
// key symbols become the kit's named keys (graphics/keys.h decides the codes
// and holds back a key-down until its text arrives).
//
// A press that the input method takes (a dead key, the Compose key, and each
// key of their sequence) types no character of its own: what the sequence
// makes comes as text, and gives the one code of that character. On X11 SDL
// still reports such a press as a key-down, but the X server's event of the
// press never reaches the window (libX11's input method filters it), so the
// reader follows those events, which SDL passes on as SDL_SYSWMEVENT, and
// takes a key-down that does not come right after one as taken by the input
// method. A key that never types a character (Esc, Enter, the arrows, ...)
// gives its code all the same.
#pragma once

#include <SDL.h>

#include "key_queue.h"
#include "keys.h"

namespace graphics {

class SdlKeyReader {
public:
    // A reader for the video driver SDL has started; on X11 it has SDL pass
    // on the X server's events.
    SdlKeyReader();
    // A reader that follows X server events in SDL_SYSWMEVENT (as on X11), or
    // takes every key-down as a press of its own.
    explicit SdlKeyReader(bool x11_events) : x11_events_(x11_events) {}

    // Every event SDL hands out, in order; those that are not about keys
    // matter too, as they come between an X server event and a key-down.
    void event(const SDL_Event& event, KeyQueue& keys);
    // The end of a batch of events: a held-back key-down that got no text
    // gives its own code now.
    void flush(KeyQueue& keys) { presses_.flush(keys); }

private:
    bool x11_events_;
    bool after_x_press_ = false;  // the event before was an X server key press
    KeyPresses presses_;
};

}  // namespace graphics
