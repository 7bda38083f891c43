// The window backends this kit was built with: the one table GRAPHICS_WINDOW
// chooses from. Each backend is a folder beside this file, built where its
// libraries are found (graphics/CMakeLists.txt lists them). The default is
// the real window of the platform the kit is built for: the Win32 window on
// Windows, SDL2's everywhere else. A kit built without it says so when a
// window is opened by default, rather than opening none.
#include "window.h"

namespace graphics {
namespace {

constexpr Backend kBackends[] = {
#ifdef GRAPHICS_WINDOW_WIN32
    {"win32", open_win32_window},
#endif
#ifdef GRAPHICS_WINDOW_SDL
    {"sdl", open_sdl_window},
#endif
    {"headless", open_headless_window},
};

}  // namespace

std::span<const Backend> backends() { return kBackends; }

std::string_view default_backend() {
#ifdef _WIN32
    return "win32";
#else
    return "sdl";
#endif
}

}  // namespace graphics
