// The real window, through SDL2: keys come from SDL's keyboard events. On an
// X server pages are put on screen from memory shared with the server where
// they can be, and are otherwise sent through the connection, converted into
// the window's pixels where those are not laid out as a page's; on other
// window systems they go through SDL's window surface.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "window.h"
#include "sdl_keys.h"
#include "x11.h"

namespace graphics {

namespace {

class SdlWindow final : public Window {
public:
    SdlWindow(SDL_Window* window, const WindowOptions& options, std::unique_ptr<X11SharedPages> shared,
              std::unique_ptr<X11SentPages> sent)
        : window_(window), options_(options), shared_(std::move(shared)), sent_(std::move(sent)) {}
    ~SdlWindow() override {
        shared_.reset();
        sent_.reset();
        SDL_DestroyWindow(window_);
        SDL_VideoQuit();
        SDL_Quit();
    }

    std::unique_ptr<raster::PageMemory> page_memory(int width, int height) override {
        if (!shared_ || width != options_.width || height != options_.height) return nullptr;
        return shared_->page_memory();
    }

    void touching(const raster::Page& page) override {
        if (is_shared(page)) shared_->finish(page);
    }

    void show(const raster::Page& page) override {
        const bool was_prepared = prepared_ == &page && prepared_generation_ == page.generation();
        page_ = &page;
        if (is_put(page)) {
            // What the pause found to differ from the screen, or else all
            // that may differ.
            const SDL_Rect region = was_prepared && prepared_surface_ == nullptr ? prepared_changes_ : stale_region(page);
            if (region.w > 0 && region.h > 0) put(page, region);
            prepared_ = nullptr;
            on_screen_ = nullptr;  // the surface, if any, is behind the screen
            screen_changed(page, region);
            return;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (was_prepared && surface != nullptr && prepared_surface_ == surface) {
            prepared_ = nullptr;
            // Only what differs from the shown pixels goes to the screen.
            if (prepared_changes_.w > 0) SDL_UpdateWindowSurfaceRects(window_, &prepared_changes_, 1);
            on_screen_ = surface;
            screen_changed(page, prepared_changes_);
            return;
        }
        paint();
    }

    // A page put a rectangle at a time (from memory the server shares, or
    // sent through the connection) goes on screen straight from the
    // page: the pause finds where it differs from the page on screen, so that
    // only that rectangle is put afterwards. The window surface is only read
    // when it is put on screen, so it can take the next page while the window
    // still shows the one before it; where the surface holds what the screen
    // shows, only the pixels that differ are copied, and only their rectangle
    // is put on screen afterwards.
    void prepare(const raster::Page& page) override {
        if (&page == page_) return;
        if (is_put(page)) {
            if (is_shared(page)) shared_->finish(page);  // the pixels may be written as they are read
            SDL_Rect region = stale_region(page);
            if (page_ != nullptr && screen_generation_ == page_->generation()) {
                const raster::Page& screen = *page_;
                region = changes<false>([&screen](int y) { return screen.row(y); }, page, region);
            }
            prepared_ = &page;
            prepared_generation_ = page.generation();
            prepared_surface_ = nullptr;
            prepared_changes_ = region;
            return;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return;
        if (on_screen_ == surface && in_page_layout(surface)) {
            auto* pixels = static_cast<unsigned char*>(surface->pixels);
            const auto row = [pixels, pitch = std::size_t(surface->pitch)](int y) {
                return reinterpret_cast<raster::Pixel*>(pixels + std::size_t(y) * pitch);
            };
            prepared_changes_ = changes<true>(row, page, stale_region(page, surface->w, surface->h));
        } else {
            if (!copy_to(surface, page)) return;
            prepared_changes_ = {0, 0, std::min(surface->w, page.width()), std::min(surface->h, page.height())};
        }
        on_screen_ = nullptr;  // the surface is ahead of the screen now
        prepared_ = &page;
        prepared_generation_ = page.generation();
        prepared_surface_ = surface;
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
                        paint();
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
    // on the display connection with a nanosecond timeout (SDL's own wait
    // counts in whole milliseconds and wakes up to a millisecond early or
    // late); pump has just emptied the connection's queue, and nothing reads
    // from the connection while this thread sleeps.
    bool sleep_for_events(Clock::duration left, Clock::time_point deadline) {
        if (x11_fd_ == kNotLookedUp) x11_fd_ = x11_connection();
        if (x11_fd_ >= 0) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec timeout{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
            pollfd connection{x11_fd_, POLLIN, 0};
            const int ready = ::ppoll(&connection, 1, &timeout, nullptr);
            if (ready == 0) return false;
            // A connection that reports only an error is not waited on again
            // and again; the next pump meets the error.
            if (ready > 0 && (connection.revents & POLLIN) == 0) std::this_thread::sleep_until(deadline);
            if (ready > 0 || errno == EINTR) return true;
            x11_fd_ = -1;  // no descriptor to wait on: SDL's wait from now on
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        if (ms >= 1) {
            // Wakes early when the window system sends something.
            SDL_WaitEventTimeout(nullptr, int(ms));
        } else {
            std::this_thread::sleep_until(deadline);
        }
        return true;
    }

    // The descriptor of the X11 display connection, or -1 on other systems.
    int x11_connection() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
        return ConnectionNumber(info.info.x11.display);
    }

    // Whether the surface's pixels can be written directly, in the page's own
    // layout.
    static bool in_page_layout(const SDL_Surface* surface) {
        const Uint32 format = surface->format->format;
        return !SDL_MUSTLOCK(surface) && (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888);
    }

    // Whether the page lives in memory shared with the X server.
    bool is_shared(const raster::Page& page) const { return shared_ && shared_->holds(page); }

    // Whether the page goes on screen a rectangle at a time through Xlib, not
    // through SDL's window surface.
    bool is_put(const raster::Page& page) const { return sent_ || is_shared(page); }
    // Puts the rectangle of such a page on screen.
    void put(const raster::Page& page, const SDL_Rect& r) {
        const raster::Rect corners{r.x, r.y, r.x + r.w - 1, r.y + r.h - 1};
        if (is_shared(page)) shared_->put(page, corners);
        else sent_->put(page, corners);
    }

    // The parts of a window of width × height outside the page at its corner,
    // right of it and below it; empty where the window is no larger.
    static std::array<SDL_Rect, 2> outside(const raster::Page& page, int width, int height) {
        return {SDL_Rect{page.width(), 0, width - page.width(), height},
                SDL_Rect{0, page.height(), std::min(width, page.width()), height - page.height()}};
    }

    // A window manager may make the window larger than the page, whatever
    // size it asked for: the screen there would keep what it showed before.
    void paint_outside_black(const raster::Page& page) {
        if (!sent_) return;
        int width = 0, height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        for (const SDL_Rect& r : outside(page, width, height))
            if (r.w > 0 && r.h > 0) sent_->paint_black({r.x, r.y, r.x + r.w - 1, r.y + r.h - 1});
    }

    // The part of the window, `width` × `height` from its corner, in which the
    // screen may differ from the page: where the page changed since it was
    // last on screen, or the screen changed since then; all of it for a page
    // that was never on screen.
    SDL_Rect stale_region(const raster::Page& page, int width, int height) const {
        SDL_Rect region{0, 0, std::min(width, page.width()), std::min(height, page.height())};
        const auto since = screen_changes_.find(&page);
        if (since == screen_changes_.end()) return region;
        const raster::Rect& d = page.damage();
        SDL_Rect changed = since->second;
        if (d.right >= d.left && d.bottom >= d.top)
            unite(changed, SDL_Rect{d.left, d.top, d.right - d.left + 1, d.bottom - d.top + 1});
        SDL_Rect inside{0, 0, 0, 0};
        if (!SDL_IntersectRect(&changed, &region, &inside)) inside = SDL_Rect{0, 0, 0, 0};
        return inside;
    }
    SDL_Rect stale_region(const raster::Page& page) const {
        return stale_region(page, options_.width, options_.height);
    }

    // The screen now shows `page` after the rectangle `changed` was put on
    // it: for every other page, the screen has changed there since that page
    // was last on screen. Empty rectangles are kept as they are.
    void screen_changed(const raster::Page& page, const SDL_Rect& changed) {
        for (auto& [other, since] : screen_changes_)
            if (other != &page) unite(since, changed);
        screen_changes_[&page] = SDL_Rect{0, 0, 0, 0};
        screen_generation_ = page.generation();
    }

    // `into` grows to hold `rect` too; either may be empty.
    static void unite(SDL_Rect& into, const SDL_Rect& rect) {
        if (rect.w <= 0 || rect.h <= 0) return;
        if (into.w <= 0 || into.h <= 0) {
            into = rect;
            return;
        }
        SDL_Rect both;
        SDL_UnionRect(&into, &rect, &both);
        into = both;
    }

    // The rectangle inside `region` that holds every pixel of the page that
    // differs from the rows `screen_row(y)` (empty when none differ); with
    // `kCopy`, each such pixel is copied into those rows as it is found.
    template <bool kCopy, class ScreenRow>
    static SDL_Rect changes(ScreenRow screen_row, const raster::Page& page, const SDL_Rect& region) {
        int left = region.x + region.w, right = -1, top = region.y + region.h, bottom = -1;
        for (int y = region.y; y < region.y + region.h; ++y) {
            auto* dst = screen_row(y) + region.x;
            const raster::Pixel* src = page.row(y) + region.x;
            const int w = region.w;
            if (std::memcmp(dst, src, std::size_t(w) * sizeof(raster::Pixel)) == 0) continue;
            // The row differs somewhere: the first and the last pixel that
            // differ, found a cache line at a time, then a pixel at a time.
            constexpr int kLine = 16;
            int first = 0, last = w - 1;
            while (first + kLine <= w && std::memcmp(dst + first, src + first, sizeof(raster::Pixel) * kLine) == 0)
                first += kLine;
            while (dst[first] == src[first]) ++first;
            while (last + 1 - kLine >= first &&
                   std::memcmp(dst + last + 1 - kLine, src + last + 1 - kLine, sizeof(raster::Pixel) * kLine) == 0)
                last -= kLine;
            while (dst[last] == src[last]) --last;
            if constexpr (kCopy)
                std::memcpy(dst + first, src + first, std::size_t(last - first + 1) * sizeof(raster::Pixel));
            left = std::min(left, region.x + first);
            right = std::max(right, region.x + last);
            top = std::min(top, y);
            bottom = y;
        }
        if (bottom < 0) return {0, 0, 0, 0};
        return {left, top, right - left + 1, bottom - top + 1};
    }

    // Copies the page into the surface, black where the surface is larger;
    // false when the surface cannot be written.
    static bool copy_to(SDL_Surface* surface, const raster::Page& page) {
        const int w = std::min(surface->w, page.width());
        const int h = std::min(surface->h, page.height());
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
        const Uint32 format = surface->format->format;
        auto* dst = static_cast<unsigned char*>(surface->pixels);
        if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
            // The page's own layout: one copy per row.
            for (int y = 0; y < h; ++y)
                std::memcpy(dst + std::size_t(y) * std::size_t(surface->pitch), page.row(y),
                            std::size_t(w) * sizeof(raster::Pixel));
        } else {
            SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, page.row(0), page.width() * int(sizeof(raster::Pixel)),
                              format, dst, surface->pitch);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        for (const SDL_Rect& r : outside(page, surface->w, surface->h))
            if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, 0, 0, 0));
        return true;
    }

    // Copies the shown page into the window surface and puts it on screen.
    void paint() {
        if (page_ == nullptr) return;
        prepared_ = nullptr;  // the surface holds the shown page from now on
        on_screen_ = nullptr;
        screen_changes_.clear();  // from now on, nothing is known of the screen
        screen_generation_.reset();
        if (is_put(*page_)) {
            put(*page_, SDL_Rect{0, 0, page_->width(), page_->height()});
            paint_outside_black(*page_);
            screen_changed(*page_, SDL_Rect{0, 0, 0, 0});
            return;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr || !copy_to(surface, *page_)) return;
        if (SDL_UpdateWindowSurface(window_) == 0) {
            on_screen_ = surface;
            screen_changed(*page_, SDL_Rect{0, 0, 0, 0});
        }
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
    // Where the pages can be shared with the X server; pages in other memory
    // are sent through the connection.
    std::unique_ptr<X11SharedPages> shared_;
    // On an X server: pages that are not shared are sent through the
    // connection; SDL's window surface is not used.
    std::unique_ptr<X11SentPages> sent_;
    const raster::Page* page_ = nullptr;
    // The page that prepare copied into the surface, at which generation and
    // into which surface; nothing once the surface holds anything else.
    const raster::Page* prepared_ = nullptr;
    std::uint64_t prepared_generation_ = 0;
    const SDL_Surface* prepared_surface_ = nullptr;
    SDL_Rect prepared_changes_{0, 0, 0, 0};  // what differs from the screen
    // The surface whose pixels are those on the screen, or nothing.
    const SDL_Surface* on_screen_ = nullptr;
    // For each page that was on screen, since it last was, the rectangle in
    // which the screen has changed; a page not listed may differ anywhere.
    std::map<const raster::Page*, SDL_Rect> screen_changes_;
    // The screen holds the pixels of the shown page as they were at this
    // generation; nothing when what it holds is not known.
    std::optional<std::uint64_t> screen_generation_;
    static constexpr int kNotLookedUp = -2;
    int x11_fd_ = kNotLookedUp;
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

// Without a session bus address, SDL's start-up asks libdbus for the session
// bus, which forks and runs dbus-launch to look for one. Where no dbus-launch
// can be run the answer is known to be "none": an address that names no bus
// gives that answer without the child process, and SDL goes on without an
// input method server as it would have. The address is removed again once
// SDL has started, so the process's environment ends up as it was.
class NoSessionBusLookup {
public:
    NoSessionBusLookup() {
        const char* address = SDL_getenv("DBUS_SESSION_BUS_ADDRESS");
        if ((address && *address) || can_run("dbus-launch")) return;
        set_ = ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
    }
    ~NoSessionBusLookup() {
        if (set_) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    NoSessionBusLookup(const NoSessionBusLookup&) = delete;
    NoSessionBusLookup& operator=(const NoSessionBusLookup&) = delete;

private:
    // Whether an executable of that name is in the folder libdbus tries first
    // or on the PATH.
    static bool can_run(const char* name) {
        std::string folders = "/usr/bin";
        if (const char* path = SDL_getenv("PATH")) folders += std::string(":") + path;
        std::size_t at = 0;
        while (at <= folders.size()) {
            std::size_t end = folders.find(':', at);
            if (end == std::string::npos) end = folders.size();
            const std::string folder = end > at ? folders.substr(at, end - at) : ".";
            if (::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
            at = end + 1;
        }
        return false;
    }
    bool set_ = false;
};

// libX11 parses the locale's Compose table when SDL opens its input method;
// with a folder to keep the parsed table in, it does so once, and later starts
// read it from there. The setting lasts only while SDL starts, so the
// process's environment ends up as it was.
class ComposeCache {
public:
    ComposeCache() {
        const auto folder = compose_cache_folder([](const char* name) { return SDL_getenv(name); },
                                                 ::geteuid() == 0 || ::getuid() != ::geteuid() ||
                                                     ::getgid() != ::getegid());
        if (folder) set_ = ::setenv("XCOMPOSECACHE", folder->c_str(), 1) == 0;
    }
    ~ComposeCache() {
        if (set_) ::unsetenv("XCOMPOSECACHE");
    }
    ComposeCache(const ComposeCache&) = delete;
    ComposeCache& operator=(const ComposeCache&) = delete;

private:
    bool set_ = false;
};

}  // namespace

std::unique_ptr<Window> open_sdl_window(const WindowOptions& options, settings::Settings&, std::string& error) {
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
    bool started;
    {
        const NoSessionBusLookup no_lookup;
        const ComposeCache compose_cache;
        started = start_video(error);
    }
    if (!started) return nullptr;
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        watch_x_connection();
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), options.left, options.top, options.width, options.height, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        error = SDL_GetError();
        SDL_VideoQuit();
        SDL_Quit();
        return nullptr;
    }
    // On an X server, pages shared with it where they can be, and sent
    // through the connection otherwise; elsewhere SDL's window surface. Where
    // none of these can show a page the window would stay black: it is not
    // opened.
    std::unique_ptr<X11SharedPages> shared;
    std::unique_ptr<X11SentPages> sent;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool on_x11 = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
    const auto give_up = [window] {
        SDL_DestroyWindow(window);
        SDL_VideoQuit();
        SDL_Quit();
        return nullptr;
    };
    if (on_x11) {
        Display* const display = info.info.x11.display;
        if (!shows_true_colour(display, info.info.x11.window, error)) return give_up();
        // Made first, so that pages the server refuses to share have a way
        // to the screen.
        sent = X11SentPages::open(display, info.info.x11.window, options.width, options.height, error);
        if (!sent) return give_up();
        shared = X11SharedPages::open(display, info.info.x11.window, options.width, options.height);
    } else if (SDL_GetWindowSurface(window) == nullptr) {
        error = std::string("SDL has no window surface for the display's pixels (") + SDL_GetError() + ")";
        return give_up();
    }
    return std::make_unique<SdlWindow>(window, options, std::move(shared), std::move(sent));
}

}  // namespace graphics
