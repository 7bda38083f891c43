// The real window, through SDL2: pages are presented through SDL's window
// surface, keys come from SDL's keyboard events.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "window.h"
#include "window_sdl_keys.h"
#include "window_sdl_x11.h"

namespace graphics {

namespace {

class SdlWindow final : public Window {
public:
    SdlWindow(SDL_Window* window, const WindowOptions& options) : window_(window), options_(options) {}
    ~SdlWindow() override {
        SDL_DestroyWindow(window_);
        SDL_VideoQuit();
        SDL_Quit();
    }

    void show(const raster::Page& page) override {
        page_ = &page;
        paint();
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
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
            if (ms >= 1) {
                // Wakes early when the window system sends something.
                SDL_WaitEventTimeout(nullptr, int(ms));
            } else {
                std::this_thread::sleep_until(deadline);
            }
        }
    }

private:
    void handle(const SDL_Event& event, KeyQueue& keys) {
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
                        paint();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN:
                reader_.key_down(event.key.keysym, keys);
                break;
            case SDL_TEXTINPUT:
                reader_.text(event.text.text, keys);
                break;
            default:
                break;
        }
    }

    // Copies the shown page into the window surface and puts it on screen.
    void paint() {
        if (page_ == nullptr) return;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return;
        const int w = std::min(surface->w, page_->width());
        const int h = std::min(surface->h, page_->height());
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        const Uint32 format = surface->format->format;
        auto* dst = static_cast<unsigned char*>(surface->pixels);
        if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
            // The page's own layout: one copy per row.
            for (int y = 0; y < h; ++y)
                std::memcpy(dst + std::size_t(y) * std::size_t(surface->pitch), page_->row(y),
                            std::size_t(w) * sizeof(raster::Pixel));
        } else {
            SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, page_->row(0), page_->width() * int(sizeof(raster::Pixel)),
                              format, dst, surface->pitch);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window_);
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
    const raster::Page* page_ = nullptr;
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
    if (!start_video(error)) return nullptr;
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        watch_x_connection();
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), options.left, options.top, options.width, options.height, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        error = SDL_GetError();
        SDL_VideoQuit();
        SDL_Quit();
        return nullptr;
    }
    return std::make_unique<SdlWindow>(window, options);
}

}  // namespace graphics
