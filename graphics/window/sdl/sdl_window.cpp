// The real window, through SDL2 (GRAPHICS_WINDOW=sdl, the default): SDL's
// window, its events and its keys; the pages go on screen through the
// presenter chosen when the window opens. On an X server that is one of the
// X11 part's (x11/): pages in memory shared with the server where it can
// share them, others sent through the connection; on other window systems
// (Wayland, say) SDL's window surface (surface_presenter.cpp), which SDL's
// Wayland driver keeps as a texture that its renderer draws.
//
// Implements: opening the window where the environment names a display,
// saying in one line which displays were tried where none answers; closes,
// repaints on exposure and resizing, keys (sdl_keys.cpp), waiting for events
// to the deadline, placing the window's outer corner where it was asked for
// (not on Wayland, whose compositor places every window); the show at the
// screen's scale (scaled_presenter.h: a window of the pages' size × the
// scale, each page enlarged into it), the scale the desktop sets for X11
// programs on an X server, or GRAPHICS_SCALE's. Does not: resize or scale the
// pages to a window made larger than its show (it is black outside it), show
// a display whose colours come from a colour map, or open a window nobody
// sees when no display is named. Reads DISPLAY, WAYLAND_DISPLAY,
// XDG_RUNTIME_DIR (the folder of a Wayland display's socket), WAYLAND_SOCKET
// and SDL_VIDEODRIVER, which chooses SDL's driver in their place; SDL reads
// its own SDL_* settings, and the X11 part's start-up (x11/startup.cpp) the
// ones it names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "kit_limits.h"
#include "window.h"
#include "presenter.h"
#include "scaled_presenter.h"
#include "sdl_error.h"
#include "sdl_keys.h"
#include "surface_presenter.h"
#include "x11/x11.h"

namespace graphics {

namespace {

// Closes the window, where there is one, and SDL's video with it.
void end_video(SDL_Window* window) {
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_VideoQuit();
    SDL_Quit();
}

// The connection to a Wayland compositor, as SDL's Wayland driver holds it.
// SDL tells of a broken connection (the compositor went away) only by a quit
// event, as if the user had asked to end; libwayland, which SDL has loaded,
// tells the two apart (wl_display_get_error).
class WaylandConnection {
public:
    WaylandConnection(void* display, std::string name) : display_(display), name_(std::move(name)) {
        if (void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
            get_error_ = reinterpret_cast<int (*)(void*)>(dlsym(library, "wl_display_get_error"));
            dlclose(library);  // SDL keeps it loaded
        }
    }

    // Where the connection has broken, writes one line saying so and ends the
    // process with status 1 at once, as on a lost X server (x11/x11.h): the
    // window and the connection are gone, and tearing them down would only
    // fail again.
    void end_if_lost() const {
        if (get_error_ == nullptr || display_ == nullptr || get_error_(display_) == 0) return;
        std::fprintf(stderr, "graphics: the display was lost: the connection to the Wayland compositor %s was broken\n",
                     name_.c_str());
        std::_Exit(1);
    }

private:
    void* display_;
    std::string name_;  // the WAYLAND_DISPLAY it was opened on
    int (*get_error_)(void*) = nullptr;
};

class SdlWindow final : public Window {
public:
    SdlWindow(SDL_Window* window, const WindowOptions& options, std::unique_ptr<Presenter> presenter,
              std::optional<X11Wait> x11_wait, std::optional<WaylandConnection> wayland)
        : window_(window), options_(options), presenter_(std::move(presenter)), x11_wait_(x11_wait),
          wayland_(std::move(wayland)) {}
    ~SdlWindow() override {
        presenter_.reset();
        end_video(window_);
    }

    std::unique_ptr<raster::PageMemory> page_memory(int width, int height) override {
        return presenter_->page_memory(width, height);
    }

    void touching(const raster::Page& page) override { presenter_->touching(page); }

    void show(const raster::Page& page) override {
        page_ = &page;
        presenter_->present(page);
    }

    void prepare(const raster::Page& page) override {
        if (&page != page_) presenter_->prepare(page);
    }

    bool pump(KeyQueue& keys) override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event, keys);
        reader_.flush(keys);
        place();
        return !std::exchange(closed_, false);
    }

    bool wait_until(Clock::time_point deadline, KeyQueue& keys, bool until_key) override {
        for (;;) {
            if (!pump(keys)) return false;
            if (until_key && !keys.empty()) return true;
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return true;
            // Nothing came while sleeping to the deadline: there is nothing to
            // handle either.
            if (!sleep_for_events(left, deadline)) return true;
        }
    }

private:
    void handle(const SDL_Event& event, KeyQueue& keys) {
        reader_.event(event, keys);
        switch (event.type) {
            case SDL_QUIT:
                if (wayland_) wayland_->end_if_lost();
                closed_ = true;
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        closed_ = true;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        repaint();
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }

    // Sleeps until the deadline or until the window system sends something;
    // answers false when it is sure that nothing came. On X11 that is a wait
    // on the display connection (x11/x11.h).
    bool sleep_for_events(Clock::duration left, Clock::time_point deadline) {
        if (x11_wait_) {
            if (const auto came = x11_wait_->sleep_until(deadline)) return *came;
            x11_wait_.reset();  // no connection to wait on: SDL's wait from now on
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        if (ms >= 1) {
            // Wakes early when the window system sends something.
            SDL_WaitEventTimeout(nullptr, int(ms));
        } else {
            sleep_until_reached(deadline);
        }
        return true;
    }

    // The shown page again, whole, in the window at its present size.
    void repaint() {
        if (page_ == nullptr) return;
        int width = 0, height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        presenter_->repaint(*page_, width, height);
    }

    // SDL places the drawing area at the position asked for; the window's outer
    // corner belongs there, so once the window system tells the frame's size
    // the window moves down and right by it. Window systems that place windows
    // themselves ignore the move.
    void place() {
        if (placed_) return;
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return;
        if (top == 0 && left == 0) return;
        SDL_SetWindowPosition(window_, options_.left + left, options_.top + top);
        placed_ = true;
    }

    SDL_Window* window_;
    WindowOptions options_;
    std::unique_ptr<Presenter> presenter_;
    std::optional<X11Wait> x11_wait_;  // on X11
    std::optional<WaylandConnection> wayland_;  // on Wayland
    const raster::Page* page_ = nullptr;  // the page shown last
    SdlKeyReader reader_;
    bool closed_ = false;
    bool placed_ = false;
};

// The socket libwayland connects to for the Wayland display `name`: the name
// itself where it is a path, else the name in the folder XDG_RUNTIME_DIR
// names; nothing where that is not set to a folder's path, which libwayland
// refuses with a line of its own on standard error.
std::optional<std::string> wayland_socket(const char* name) {
    if (name[0] == '/') return name;
    const char* folder = SDL_getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || folder[0] != '/') return std::nullopt;
    return std::string(folder) + "/" + name;
}

// Starts SDL's video driver `driver` (nullptr: the one SDL_VIDEODRIVER names)
// on the display its setting names; otherwise says why not in `why`, naming
// the display tried, since SDL's own reason names only the driver ("x11 not
// available").
bool start_driver(const char* driver, std::string& why) {
    const std::string name = driver != nullptr ? driver : SDL_getenv("SDL_VIDEODRIVER");
    const bool wayland = name == "wayland";
    const char* wayland_display = SDL_getenv("WAYLAND_DISPLAY");
    if (wayland_display == nullptr || *wayland_display == '\0') wayland_display = "wayland-0";  // libwayland's default
    const auto socket = wayland_socket(wayland_display);
    if (wayland && !socket && SDL_getenv("WAYLAND_SOCKET") == nullptr) {
        const char* folder = SDL_getenv("XDG_RUNTIME_DIR");
        why = std::string("the Wayland display ") + wayland_display + " is looked for in XDG_RUNTIME_DIR, which " +
              (folder && *folder ? std::string("is not a folder's path: ") + folder : "is not set");
        return false;
    }
    if (SDL_VideoInit(driver) == 0) return true;
    const char* x_display = SDL_getenv("DISPLAY");
    if (name == "x11")
        why = x_display && *x_display ? std::string("no X server answers at DISPLAY=") + x_display
                                      : "SDL_VIDEODRIVER=x11 asks for an X server, and DISPLAY is not set";
    else if (wayland)
        why = std::string("no Wayland compositor answers at WAYLAND_DISPLAY=") + wayland_display +
              (socket ? " (its socket " + *socket + ")" : "");
    else
        why = with_sdl_reason("SDL's video driver " + name + " (SDL_VIDEODRIVER) did not start");
    return false;
}

// Starts SDL's video on a display the environment names: an X server where
// DISPLAY is set, else or then a Wayland compositor where WAYLAND_DISPLAY is.
// Left to itself SDL would fall back to drivers without a display and open a
// window nobody sees; a user's own SDL_VIDEODRIVER is still honoured. Where
// none starts, `error` names every display tried.
bool start_video(std::string& error) {
    if (const char* chosen = SDL_getenv("SDL_VIDEODRIVER"); chosen && *chosen) return start_driver(nullptr, error);
    const struct {
        const char* setting;
        const char* driver;
    } displays[] = {{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}};
    error.clear();
    for (const auto& display : displays) {
        const char* value = SDL_getenv(display.setting);
        if (value == nullptr || *value == '\0') continue;
        std::string why;
        if (start_driver(display.driver, why)) return true;
        error += (error.empty() ? "" : ", and ") + why;
    }
    if (error.empty()) error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
}

// The scale the window system shows programs at on the window's screen: on
// an X server the whole factor the desktop sets for X11 programs
// (x11/x11.h). This is where another window system's own scale comes in (a
// Wayland output's buffer scale, say): the show is scaled alike whatever
// tells the scale. 1 where nothing does.
scaled::Scale screen_scale(const SDL_SysWMinfo& info, bool on_x11) {
    if (on_x11) return {std::min(x11_desktop_scale(info.info.x11.display), limits::kMaxShowScale), 1};
    return {1, 1};
}

}  // namespace

std::unique_ptr<Window> open_sdl_window(const WindowOptions& options, std::string& error) {
    // Ctrl-C and kill end the program as they end any console program, rather
    // than turning into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // An animation in a desktop window has no business holding off the screen
    // saver or the compositor.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    quiet_missing_extensions();
    bool started;
    {
        const VideoStartEnvironment environment;
        started = start_video(error);
    }
    if (!started) return nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) watch_x_connection();
    // The window surface in plain memory, where SDL's driver has one: SDL's
    // default turns it into a texture drawn by (often software) OpenGL, at
    // many times the cost. SDL's Wayland driver has none, and gives its
    // window a surface only through that texture, which SDL's renderer draws
    // pixel for pixel: there SDL's default stays.
    const bool on_wayland = driver && std::strcmp(driver, "wayland") == 0;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, on_wayland ? "1" : "0");
    // Shown once it has the size of its show.
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), options.left, options.top, options.width, options.height, SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        error = with_sdl_reason("SDL made no window");
        end_video(nullptr);
        return nullptr;
    }
    // On an X server, the X11 part's presenter; elsewhere SDL's window
    // surface. Where neither can show a page the window would stay black: it
    // is not opened.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool on_x11 = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
    // The window takes the size of the show at its screen's scale.
    const auto show = scaled::show_size(options.width, options.height, options.scale.value_or(screen_scale(info, on_x11)),
                                        limits::kMaxWindowSide);
    const int width = show ? show->width : options.width, height = show ? show->height : options.height;
    if (show) SDL_SetWindowSize(window, width, height);
    SDL_ShowWindow(window);
    std::unique_ptr<Presenter> presenter;
    std::optional<X11Wait> x11_wait;
    std::optional<WaylandConnection> wayland;
    if (on_x11) {
        presenter = open_x11_presenter(info.info.x11.display, info.info.x11.window, width, height, error);
        x11_wait.emplace(info.info.x11.display);
    } else {
        presenter = open_surface_presenter(window, width, height, error);
        if (on_wayland && info.subsystem == SDL_SYSWM_WAYLAND) {
            const char* name = SDL_getenv("WAYLAND_DISPLAY");
            wayland.emplace(info.info.wl.display, name && *name ? name : "wayland-0");
        }
    }
    if (!presenter) {
        end_video(window);
        return nullptr;
    }
    if (show) presenter = scaled_presenter(std::move(presenter), options.width, options.height, width, height);
    return std::make_unique<SdlWindow>(window, options, std::move(presenter), x11_wait, std::move(wayland));
}

}  // namespace graphics
