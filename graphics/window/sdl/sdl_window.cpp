// The real window, through SDL2 (GRAPHICS_WINDOW=sdl, the default): SDL's
// window, its events and its keys; the pages go on screen through the
// presenter chosen when the window opens. On an X server that is one of the
// X11 part's (x11/): pages in memory shared with the server where it can
// share them, others sent through the connection; on other window systems
// (Wayland, say) SDL's window surface (surface_presenter.cpp).
//
// Implements: opening the window where the environment names a display,
// closes, repaints on exposure and resizing, keys (sdl_keys.cpp), waiting
// for events to the deadline, placing the window's outer corner where it was
// asked for. Does not: resize or scale the pages to a larger window (it is
// black outside them), show a display whose colours come from a colour map,
// or open a window nobody sees when no display is named. Reads DISPLAY,
// WAYLAND_DISPLAY and SDL_VIDEODRIVER, which chooses SDL's driver in their
// place; SDL reads its own SDL_* settings, and the X11 part's start-up
// (x11/startup.cpp) the ones it names.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "window.h"
#include "presenter.h"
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

class SdlWindow final : public Window {
public:
    SdlWindow(SDL_Window* window, const WindowOptions& options, std::unique_ptr<Presenter> presenter,
              std::optional<X11Wait> x11_wait)
        : window_(window), options_(options), presenter_(std::move(presenter)), x11_wait_(x11_wait) {}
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
    const raster::Page* page_ = nullptr;  // the page shown last
    SdlKeyReader reader_;
    bool closed_ = false;
    bool placed_ = false;
};

// Starts SDL's video on a display the environment names. Left to itself SDL
// would fall back to drivers without a display and open a window nobody sees;
// a user's own SDL_VIDEODRIVER is still honoured.
bool start_video(std::string& error) {
    if (const char* chosen = SDL_getenv("SDL_VIDEODRIVER"); chosen && *chosen) {
        if (SDL_VideoInit(nullptr) == 0) return true;
        error = SDL_GetError();
        return false;
    }
    const struct {
        const char* setting;
        const char* driver;
    } displays[] = {{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}};
    error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    for (const auto& display : displays) {
        const char* value = SDL_getenv(display.setting);
        if (value == nullptr || *value == '\0') continue;
        if (SDL_VideoInit(display.driver) == 0) return true;
        error = std::string("cannot reach the display ") + display.setting + "=" + value + " (" + SDL_GetError() + ")";
    }
    return false;
}

}  // namespace

std::unique_ptr<Window> open_sdl_window(const WindowOptions& options, std::string& error) {
    // Present through the window surface in plain memory: SDL's default turns it
    // into a texture drawn by (often software) OpenGL, at many times the cost.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        watch_x_connection();
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), options.left, options.top, options.width, options.height, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        error = SDL_GetError();
        end_video(nullptr);
        return nullptr;
    }
    // On an X server, the X11 part's presenter; elsewhere SDL's window
    // surface. Where neither can show a page the window would stay black: it
    // is not opened.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool on_x11 = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
    std::unique_ptr<Presenter> presenter;
    std::optional<X11Wait> x11_wait;
    if (on_x11) {
        presenter = open_x11_presenter(info.info.x11.display, info.info.x11.window, options.width, options.height, error);
        x11_wait.emplace(info.info.x11.display);
    } else {
        presenter = open_surface_presenter(window, options.width, options.height, error);
    }
    if (!presenter) {
        end_video(window);
        return nullptr;
    }
    return std::make_unique<SdlWindow>(window, options, std::move(presenter), x11_wait);
}

}  // namespace graphics
