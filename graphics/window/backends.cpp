// The window backends this kit was built with: the one table GRAPHICS_WINDOW
// chooses from. Each backend is a folder beside this file, built where its
// libraries are found (graphics/CMakeLists.txt lists them). The default is
// the real window of the platform the kit is built for: the Win32 window on
// Windows, the page's canvas on the web (emscripten), SDL2's everywhere else. A kit built without it says so when a
// window is opened by default, rather than opening none.
#include "window.h"

#include <iterator>
#include <utility>

namespace graphics {
namespace {

using Chosen = settings::Settings&;
using Error = std::string&;

constexpr Backend kBackends[] = {
#ifdef GRAPHICS_WINDOW_WIN32
    {"win32", [](const WindowOptions& options, Chosen, Error error) { return open_win32_window(options, error); }},
#endif
#ifdef GRAPHICS_WINDOW_WEB
    {"web", [](const WindowOptions& options, Chosen, Error error) { return open_web_window(options, error); }},
#endif
#ifdef GRAPHICS_WINDOW_SDL
    {"sdl", [](const WindowOptions& options, Chosen, Error error) { return open_sdl_window(options, error); }},
#endif
    {"headless",
     [](const WindowOptions& options, Chosen chosen, Error error) {
         return open_headless_window(options, std::move(chosen.headless_window), error);
     }},
};

}  // namespace

std::span<const Backend> backends() { return kBackends; }

bool known_window(const std::string& name, std::string& why) {
    for (const Backend& backend : kBackends)
        if (backend.name == name) return true;
    // "a, b or c": the windows GRAPHICS_WINDOW may name.
    why = "no such window (";
    for (std::size_t i = 0; i < std::size(kBackends); ++i) {
        if (i > 0) why += i + 1 == std::size(kBackends) ? " or " : ", ";
        why += kBackends[i].name;
    }
    why += ")";
    return false;
}

std::string_view default_backend() {
#if defined(_WIN32)
    return "win32";
#elif defined(__EMSCRIPTEN__)
    return "web";
#else
    return "sdl";
#endif
}

}  // namespace graphics
