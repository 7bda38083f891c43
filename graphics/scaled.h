// The scaled show: a window on a screen of more than 96 pixels an inch shows
// each page enlarged, while the program still draws on pages of the size it
// asked for. Standard library only: the real windows of every platform put
// pages on screen through it (the SDL window's presenters through
// graphics/window/sdl/scaled_presenter.h, the Win32 window itself), whatever
// tells them the screen's scale.
//
// At a whole factor k each page pixel becomes an exact k × k square of the
// show; at any other factor (1.25, 1.5) the show is the page resampled with a
// bilinear filter, as a window system enlarges a program that does not know
// of its screen's scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "raster.h"
#include "screen.h"

namespace graphics::scaled {

using raster::Area;

// A scale: the show's side is the page's × numerator / denominator, both
// positive (a screen of 144 pixels an inch: 144 / 96).
struct Scale {
    int numerator = 1;
    int denominator = 1;
    bool operator==(const Scale&) const = default;
};

// A side of the page as the show has it at the scale, to the nearest pixel,
// at least 1.
int scaled_side(int side, const Scale& scale);

// The show's size for a page of width × height at the scale, or nothing
// where the page is shown as it is: at a scale that leaves it its size, or
// one that would make a side larger than `largest` (no screen is that large).
struct Size {
    int width;
    int height;
};
std::optional<Size> show_size(int width, int height, const Scale& scale, int largest);

// Scales pages of one size into a show of another, larger one.
class Scaler {
public:
    Scaler(int page_width, int page_height, int show_width, int show_height);

    int show_width() const { return show_width_; }
    int show_height() const { return show_height_; }
    // Each page pixel is a whole k × k square of the show.
    bool whole() const { return factor_ > 0; }

    // The area of the show whose pixels depend on the area of the page
    // (inside it); empty for an empty area.
    Area show_area(const Area& page_area) const;

    // Writes the show's pixels that depend on the area of the page (inside
    // it) into `show` (show_width × show_height pixels, rows `pitch` bytes
    // apart); answers the area of the show it wrote, show_area(page_area).
    Area scale(const raster::Page& page, const Area& page_area, raster::Pixel* show, std::size_t pitch) const;

private:
    // Along one side: for each show pixel the two page pixels it lies
    // between and the weight of the second, 0 to 256.
    struct Taps {
        std::vector<int> first, second;
        std::vector<std::uint16_t> weight;
    };
    static Taps taps(int page_side, int show_side);
    // The show pixels depending on page pixels from..to-1 along a side.
    static std::pair<int, int> span(const Taps& taps, int from, int to);
    void scale_whole(const raster::Page& page, const Area& area, raster::Pixel* show, std::size_t pitch) const;
    void scale_smooth(const raster::Page& page, const Area& show_area, raster::Pixel* show, std::size_t pitch) const;

    int show_width_, show_height_;
    int factor_ = 0;  // the whole factor, or 0
    Taps across_, down_;
    // One row of the show, filtered across, for each of the two page rows a
    // show row lies between.
    mutable std::vector<raster::Pixel> rows_[2];
};

// A window's show at a scale: the pages the program draws, of one size, put
// into a show of the window's size (a page of the show's size, whose memory a
// window system can read, as a window hands it out), from which the window
// system puts the part that changed on screen. What the screen may differ
// from each page is kept as for a show of the pages themselves (screen.h),
// so that only the part that may differ is scaled: a show costs about what
// putting that part at the show's size costs.
//
// The show's pixels are written only inside prepare, present and repaint;
// a window whose window system may still be reading the show waits for it
// before each. Each marks the show changed where it wrote (its damage), and
// the window clears the show's damage once it has put it on screen.
class ScaledShow {
public:
    // For pages of page_width × page_height and the show, larger.
    ScaledShow(int page_width, int page_height, raster::Page& show);

    raster::Page& show() { return show_; }

    // The pause before the page is shown: the part of it that differs from
    // the page on screen is scaled into the show now, so that present has
    // nothing left to scale.
    void prepare(const raster::Page& page);
    // Shows the page: scales what is left of it to scale and answers the
    // area of the show that is to go on screen now.
    Area present(const raster::Page& page);
    // The screen was lost (an expose): the whole page is scaled into the
    // show; the whole show is to go on screen.
    Area repaint(const raster::Page& page);

private:
    // Scales the area of the page into the show.
    void write(const raster::Page& page, const Area& area);

    raster::Page& show_;
    Scaler scaler_;
    screen::Book book_;
    // The area of the page scaled into the show since the screen last got
    // the show: there the show may differ from the screen.
    Area ahead_;
};

}  // namespace graphics::scaled
