// The presenter of window systems other than X11 (Wayland, say): SDL's window
// surface, which the window system reads only when it is put on screen.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "presenter.h"

namespace graphics {

// For a window SDL has opened of width × height; nothing, with the reason in
// `error`, where SDL has no window surface for the display's pixels.
std::unique_ptr<Presenter> open_surface_presenter(SDL_Window* window, int width, int height, std::string& error);

}  // namespace graphics
