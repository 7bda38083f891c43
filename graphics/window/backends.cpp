// The window backends this kit was built with: the one table GRAPHICS_WINDOW
// chooses from. Each backend is a folder beside this file, built where its
// libraries are found (graphics/CMakeLists.txt lists them). The default is
// the real window of the platform the kit is built for: SDL2's on every
// platform so far. A kit built without it says so when a window is opened
// by default, rather than opening none.
#include "window.h"

namespace graphics {
namespace {

constexpr Backend kBackends[] = {
#ifdef GRAPHICS_WINDOW_SDL
    {"sdl", open_sdl_window},
#endif
    {"headless", open_headless_window},
};

}  // namespace

std::span<const Backend> backends() { return kBackends; }

std::string_view default_backend() { return "sdl"; }

}  // namespace graphics
