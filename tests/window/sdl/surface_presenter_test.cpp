// The window surface presenter, on SDL's dummy video driver, whose window
// surface is plain memory: after every show the surface holds the page shown,
// whichever pages were prepared, changed and shown in between, and black
// outside the page where the surface is larger; and through the scaled
// presenter, the page shown enlarged.
#include "window/sdl/surface_presenter.h"
#include "window/sdl/scaled_presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raster.h"

namespace {

using graphics::raster::Page;
using graphics::raster::Pixel;

constexpr int kWidth = 40;  // wider than a cache line of pixels
constexpr int kHeight = 6;

class SurfacePresenter : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_VideoInit("dummy"), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("surface", 0, 0, kWidth, kHeight, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        std::string error;
        presenter_ = graphics::open_surface_presenter(window_, kWidth, kHeight, error);
        ASSERT_NE(presenter_, nullptr) << error;
        pages_.reserve(3);
        for (int i = 0; i < 3; ++i) pages_.emplace_back(kWidth, kHeight);
    }
    void TearDown() override {
        presenter_.reset();
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_VideoQuit();
    }

    // Fills the rectangle of the page (corners in order) with a colour.
    static void draw(Page& page, const graphics::raster::Rect& r, Pixel colour) {
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) page.row_for_write(y)[x] = colour;
        page.mark_changed(r);
    }
    // A show, as the kit makes it.
    void show(Page& page) {
        presenter_->present(page);
        page.clear_damage();
    }
    // The surface's pixel at (x, y), as 0x00RRGGBB.
    Pixel surface_pixel(int x, int y) const {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        Uint8 r = 0, g = 0, b = 0;
        const auto* row = static_cast<const unsigned char*>(surface->pixels) + std::size_t(y) * std::size_t(surface->pitch);
        Uint32 value = 0;
        std::memcpy(&value, row + std::size_t(x) * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return Pixel(r) << 16 | Pixel(g) << 8 | b;
    }
    // Every pixel of the surface is the page's, and black beyond it.
    void expect_surface_shows(const Page& page) const {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        ASSERT_NE(surface, nullptr);
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x) {
                const Pixel expected = x < page.width() && y < page.height() ? page.row(y)[x] : 0;
                ASSERT_EQ(surface_pixel(x, y), expected) << "at " << x << ", " << y;
            }
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<graphics::Presenter> presenter_;
    std::vector<Page> pages_;
};

TEST_F(SurfacePresenter, ShowsEachPageWhateverWasPreparedAndDrawnInBetween) {
    Page& a = pages_[0];
    Page& b = pages_[1];
    draw(a, {0, 0, kWidth - 1, kHeight - 1}, 0x102030);
    show(a);
    ASSERT_NO_FATAL_FAILURE(expect_surface_shows(a));
    // The animation's way: draw on the other page, prepare it, show it.
    draw(b, {3, 1, 20, 4}, 0xFF0000);
    presenter_->prepare(b);
    show(b);
    ASSERT_NO_FATAL_FAILURE(expect_surface_shows(b));
    draw(a, {30, 2, 39, 5}, 0x00FF00);
    presenter_->prepare(a);
    show(a);
    ASSERT_NO_FATAL_FAILURE(expect_surface_shows(a));
    // Drawn on after its prepare: what was prepared no longer holds.
    draw(b, {0, 0, 1, 1}, 0x0000FF);
    presenter_->prepare(b);
    draw(b, {16, 5, 17, 5}, 0xFFFFFF);
    show(b);
    ASSERT_NO_FATAL_FAILURE(expect_surface_shows(b));
    // Shown without a prepare, then the page shown before it again.
    draw(b, {5, 0, 6, 0}, 0x123456);
    show(b);
    ASSERT_NO_FATAL_FAILURE(expect_surface_shows(b));
    presenter_->prepare(a);
    show(a);
    ASSERT_NO_FATAL_FAILURE(expect_surface_shows(a));
}

// A prepare leaves the surface ahead of the screen: the next prepare cannot
// take the surface for what the screen shows.
TEST_F(SurfacePresenter, APrepareAfterAnotherPrepareCopiesMoreThanWhatDiffersFromTheScreen) {
    Page& a = pages_[0];
    Page& b = pages_[1];
    Page& c = pages_[2];
    show(a);
    presenter_->prepare(c);
    show(c);
    presenter_->prepare(a);
    show(a);
    // The screen shows A; C differs from it only where it is drawn on now.
    draw(b, {0, 0, kWidth - 1, kHeight - 1}, 0x808080);
    presenter_->prepare(b);
    draw(c, {4, 1, 5, 2}, 0x00FFFF);
    presenter_->prepare(c);
    show(c);
    ASSERT_NO_FATAL_FAILURE(expect_surface_shows(c));
}

TEST_F(SurfacePresenter, ALargerWindowIsBlackOutsideThePage) {
    Page& a = pages_[0];
    Page& b = pages_[1];
    draw(a, {0, 0, kWidth - 1, kHeight - 1}, 0xFFFFFF);
    show(a);
    SDL_SetWindowSize(window_, kWidth + 7, kHeight + 5);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, kWidth + 7) << "the dummy driver kept its surface: the case does not arise";
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0xFF, 0xFF, 0xFF));
    presenter_->repaint(a, kWidth + 7, kHeight + 5);
    ASSERT_NO_FATAL_FAILURE(expect_surface_shows(a));
    // A prepare and a show into the larger surface.
    draw(b, {2, 2, 9, 3}, 0xFF00FF);
    presenter_->prepare(b);
    show(b);
    ASSERT_NO_FATAL_FAILURE(expect_surface_shows(b));
}

TEST_F(SurfacePresenter, APrepareIntoASurfaceSinceReplacedIsNotShown) {
    Page& a = pages_[0];
    Page& b = pages_[1];
    show(a);
    draw(b, {1, 1, 38, 4}, 0xABCDEF);
    presenter_->prepare(b);
    // The window's surface is made anew at the window's new size.
    SDL_SetWindowSize(window_, kWidth + 1, kHeight);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    ASSERT_NE(surface, nullptr);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x40, 0x40, 0x40));
    show(b);
    ASSERT_NO_FATAL_FAILURE(expect_surface_shows(b));
}

// The window surface at twice the page's size, through the scaled presenter
// (as on a Wayland output of buffer scale 2): after every show each 2 x 2
// square of the surface holds the pixel of the page shown.
TEST_F(SurfacePresenter, ScaledEachSquareOfTheSurfaceHoldsThePixelOfThePageShown) {
    SDL_SetWindowSize(window_, 2 * kWidth, 2 * kHeight);
    std::string error;
    auto surface = graphics::open_surface_presenter(window_, 2 * kWidth, 2 * kHeight, error);
    ASSERT_NE(surface, nullptr) << error;
    presenter_ = graphics::scaled_presenter(std::move(surface), kWidth, kHeight, 2 * kWidth, 2 * kHeight);
    const auto expect_squares_of = [&](const Page& page) {
        ASSERT_EQ(SDL_GetWindowSurface(window_)->w, 2 * kWidth);
        for (int y = 0; y < 2 * kHeight; ++y)
            for (int x = 0; x < 2 * kWidth; ++x)
                ASSERT_EQ(surface_pixel(x, y), page.row(y / 2)[x / 2]) << "at " << x << ", " << y;
    };
    Page& a = pages_[0];
    Page& b = pages_[1];
    draw(a, {0, 0, kWidth - 1, kHeight - 1}, 0x102030);
    presenter_->repaint(a, 2 * kWidth, 2 * kHeight);
    ASSERT_NO_FATAL_FAILURE(expect_squares_of(a));
    draw(b, {3, 1, 20, 4}, 0xFF0000);
    presenter_->prepare(b);
    show(b);
    ASSERT_NO_FATAL_FAILURE(expect_squares_of(b));
    // Shown without a prepare, after a prepare of the other page.
    draw(a, {30, 2, 39, 5}, 0x00FF00);
    presenter_->prepare(a);
    draw(b, {0, 0, 1, 1}, 0x0000FF);
    show(b);
    ASSERT_NO_FATAL_FAILURE(expect_squares_of(b));
    presenter_->prepare(a);
    show(a);
    ASSERT_NO_FATAL_FAILURE(expect_squares_of(a));
}

}  // namespace
