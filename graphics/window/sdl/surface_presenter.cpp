// The window surface presenter: pages go on screen through SDL's window
// surface, on window systems other than X11 (Wayland, say). SdlWindow does
// not use it on an X server, where SDL would share the surface with the
// server as a SysV segment without checking which segment the server
// attached (x11/ shows pages there).
//
// Implements: prepare (the page copied into the surface while the pause
// lasts, only the pixels that differ where the surface holds what the screen
// shows), present (only the rectangle that differs, where prepare found it;
// otherwise the whole page), repaint, and black outside the page where the
// surface is larger. Does not: hand out page memory, or lend pages to the
// window system (the surface is SDL's copy). Reads no settings of its own;
// SDL reads its own (SDL_VIDEODRIVER, WAYLAND_DISPLAY, ...).
#include "surface_presenter.h"

#include <algorithm>
#include <cstring>

#include "screen.h"
#include "sdl_error.h"

namespace graphics {

namespace {

// An area of the window, which lies within SDL's ints.
SDL_Rect sdl_rect(const screen::Area& a) { return {int(a.x), int(a.y), int(a.width), int(a.height)}; }

class SurfacePresenter final : public Presenter {
public:
    SurfacePresenter(SDL_Window* window, int width, int height) : window_(window), book_(width, height) {}

    // The surface is only read when it is put on screen, so it can take the
    // next page while the window still shows the one before it; where the
    // surface holds what the screen shows, only the pixels that differ are
    // copied, and only their rectangle is put on screen afterwards.
    void prepare(const raster::Page& page) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return;
        screen::Area differs;
        if (on_screen_ == surface && in_page_layout(surface)) {
            differs = screen::copy_differing(static_cast<raster::Pixel*>(surface->pixels), std::size_t(surface->pitch),
                                             page, book_.stale(page, surface->w, surface->h));
        } else {
            if (!copy_to(surface, page)) return;
            differs = {0, 0, std::min(surface->w, page.width()), std::min(surface->h, page.height())};
        }
        on_screen_ = nullptr;  // the surface is ahead of the screen now
        prepared_surface_ = surface;
        book_.prepared(page, differs);
    }

    void present(const raster::Page& page) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        const auto differs = book_.prepared_area(page);
        if (!differs || surface == nullptr || prepared_surface_ != surface) return paint(page);
        // Only what differs from the shown pixels goes to the screen.
        if (!differs->empty()) {
            const SDL_Rect rect = sdl_rect(*differs);
            SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
        }
        on_screen_ = surface;
        book_.shown(page, *differs);
    }

    // The surface has the window's own size: black outside the page is
    // painted into it.
    void repaint(const raster::Page& page, int, int) override { paint(page); }

private:
    // Copies the whole page into the surface and puts the surface on screen.
    void paint(const raster::Page& page) {
        book_.forget();
        on_screen_ = nullptr;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr || !copy_to(surface, page)) return;
        if (SDL_UpdateWindowSurface(window_) == 0) {
            on_screen_ = surface;
            book_.shown(page, {});
        }
    }

    // Whether the surface's pixels can be written directly, in the page's own
    // layout.
    static bool in_page_layout(const SDL_Surface* surface) {
        const Uint32 format = surface->format->format;
        return !SDL_MUSTLOCK(surface) && (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888);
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
        for (const screen::Area& a : screen::outside(page, surface->w, surface->h)) {
            if (a.empty()) continue;
            const SDL_Rect rect = sdl_rect(a);
            SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, 0, 0, 0));
        }
        return true;
    }

    SDL_Window* window_;
    screen::Book book_;
    // The surface that prepare copied a page into; what the book keeps of
    // the prepare holds only while the window keeps that surface.
    const SDL_Surface* prepared_surface_ = nullptr;
    // The surface whose pixels are those on the screen, or nothing.
    const SDL_Surface* on_screen_ = nullptr;
};

}  // namespace

std::unique_ptr<Presenter> open_surface_presenter(SDL_Window* window, int width, int height, std::string& error) {
    if (SDL_GetWindowSurface(window) == nullptr) {
        error = with_sdl_reason("SDL has no window surface for the display's pixels");
        return nullptr;
    }
    return std::make_unique<SurfacePresenter>(window, width, height);
}

}  // namespace graphics
