// What a window backend does for the kit: show a page, hand over key codes,
// report that the user closed the window. The kit owns the pages and the key
// queue; a backend owns nothing but its window. What every backend shares is
// in the core: the bookkeeping of what its screen shows (screen.h) and the
// named keys with their codes (keys.h); a backend maps its own key symbols
// to the named keys, and keeps its screen with screen::Book.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "clock.h"
#include "key_queue.h"
#include "raster.h"
#include "scaled.h"
#include "settings.h"

namespace graphics {

struct WindowOptions {
    int width;
    int height;
    std::string title;
    int left;
    int top;
    // The scale the real window shows its pages at, in place of its screen's
    // (GRAPHICS_SCALE); 1 shows them as they are.
    std::optional<scaled::Scale> scale = std::nullopt;
};

class Window {
public:
    virtual ~Window() = default;

    // Memory for one of the kit's pages, asked for before the first show, or
    // nothing: pages in memory the window hands out may be shown without being
    // copied.
    virtual std::unique_ptr<raster::PageMemory> page_memory(int /*width*/, int /*height*/) { return nullptr; }

    // Shows the page now. The backend keeps the page's address and repaints
    // from it whenever the window system asks; the page outlives the window.
    // The page's damage tells what changed on it since it was last shown (the
    // kit clears it after each show).
    virtual void show(const raster::Page& page) = 0;

    // The kit is about to reach the page's pixels, to draw on them or read
    // them. A backend that lets the window system read a page where it lies
    // waits here until it has done so (the rule of the X11 window's lent
    // pages, graphics/window/sdl/x11/lent_pages.h).
    virtual void touching(const raster::Page&) {}

    // The page is likely the next one shown: the kit is pausing before it
    // shows it. A backend may get it ready now, without showing it, so that
    // show has less to do once the pause is over.
    virtual void prepare(const raster::Page&) {}

    // Handles what the window system has sent, without waiting: key codes go to
    // `keys`, repaints are done. Answers false when the user has closed the
    // window since the last call; each close is reported once.
    virtual bool pump(KeyQueue& keys) = 0;

    // Like pump, but goes on handling events until `deadline`, sleeping in
    // between; with `until_key` it returns as soon as a code is waiting. Answers
    // false as soon as the user closes the window.
    virtual bool wait_until(Clock::time_point deadline, KeyQueue& keys, bool until_key) = 0;
};

// A window backend: the name GRAPHICS_WINDOW gives it, and how it opens one
// window with the settings read, handing the backend its own of them
// (nothing, with a reason in `error`, where it cannot).
struct Backend {
    std::string_view name;
    std::unique_ptr<Window> (*open)(const WindowOptions& options, settings::Settings& chosen, std::string& error);
};

// The backends this kit was built with (graphics/window/backends.cpp), and the
// name of the one opened when GRAPHICS_WINDOW is not set, on this platform; a
// kit built without its platform's window has the name but not the backend.
std::span<const Backend> backends();
std::string_view default_backend();

// Whether GRAPHICS_WINDOW may name `name`: one of backends(); where it is not,
// why, naming those it may, in `why`. The settings are read with this check.
bool known_window(const std::string& name, std::string& why);

// The backends, by folder under graphics/window/, each with its own settings.
std::unique_ptr<Window> open_sdl_window(const WindowOptions& options, std::string& error);
std::unique_ptr<Window> open_win32_window(const WindowOptions& options, std::string& error);
std::unique_ptr<Window> open_web_window(const WindowOptions& options, std::string& error);
std::unique_ptr<Window> open_headless_window(const WindowOptions& options, settings::Headless headless,
                                             std::string& error);

// For tests of the kit: from now on initwindow opens the window `open` makes,
// in place of the one GRAPHICS_WINDOW names.
using WindowOpener = std::function<std::unique_ptr<Window>(const WindowOptions&, std::string& error)>;
void open_windows_with(WindowOpener open);

}  // namespace graphics
