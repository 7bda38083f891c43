// What a window knows of its screen: in which part the screen may differ from
// each page, so that a show puts on screen only that part. Standard library
// only: every window backend keeps its screen with it, in its own presenters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "raster.h"

namespace graphics::screen {

// A rectangle of the window: the raster core's. The functions here answer an
// empty area as {0, 0, 0, 0}.
using raster::Area;

// The smallest area holding both; either may be empty.
Area unite(const Area& a, const Area& b);
// The pixels in both.
Area intersect(const Area& a, const Area& b);
// The area of a rectangle whose corners are in order, empty where they cross
// (as a page's damage is when nothing changed).
Area area_of(const raster::Rect& r);
// The corners of a non-empty area, as the raster core names rectangles.
raster::Rect corners(const Area& a);

// The parts of a window of width × height outside the page at its corner:
// right of it, and below it; empty where the window is no larger. A window
// manager may make the window larger than the size it asked for; the screen
// there would keep whatever it showed before, so presenters paint it black.
std::array<Area, 2> outside(const raster::Page& page, int width, int height);

// The area inside `within` (which lies inside the page) holding every pixel of
// the page that differs from the pixels at `screen`, in the page's layout,
// rows `pitch` bytes apart; empty when none differ.
Area differing(const raster::Pixel* screen, std::size_t pitch, const raster::Page& page, const Area& within);
// The same, and each pixel that differs is copied to `screen` as it is found.
Area copy_differing(raster::Pixel* screen, std::size_t pitch, const raster::Page& page, const Area& within);

// The bookkeeping of a window's screen, for a presenter that puts part of a
// page on it. The pages must outlive the book; the kit clears a page's damage
// after each show, so a page's damage is what changed on it since it was last
// shown.
//
// A show puts what may differ: the page's damage and whatever the screen
// showed of other pages since the page was last on screen, united; the whole
// page where it never was on screen, or where nothing is known of the screen
// any more (forget: the window was exposed or resized, and is repainted in
// full). A prepare, in the pause before a page is shown, narrows that down to
// the pixels that differ from those the screen holds; the show that follows
// puts only those, unless anything happened in between.
class Book {
public:
    // For a window whose drawing area is width × height.
    Book(int width, int height) : width_(width), height_(height) {}

    // The part of the drawing area in which the screen may differ from the
    // page; or of a drawing area of width × height (a window surface of its
    // own size), from its corner.
    Area stale(const raster::Page& page) const { return stale(page, width_, height_); }
    Area stale(const raster::Page& page, int width, int height) const;

    // The pause before the page is shown: the stale part, narrowed down to
    // the pixels that differ from those of the page on screen where the
    // screen is known to hold that page as it is now; kept for the show. The
    // pixels of both pages are read: a presenter whose window system may
    // still be reading the page reclaims it first (the X11 window's
    // graphics/window/sdl/x11/lent_pages.h).
    Area prepare(const raster::Page& page);
    // The same for a presenter that found what differs itself (in a copy of
    // the screen of its own, say).
    void prepared(const raster::Page& page, const Area& differs);
    // What the prepare of the page found, if it is the page prepared last, it
    // has not changed since, and nothing was shown or forgotten in between.
    std::optional<Area> prepared_area(const raster::Page& page) const;

    // What presenting the page puts on screen: what its prepare found, or
    // else its stale part.
    Area to_present(const raster::Page& page) const { return prepared_area(page).value_or(stale(page)); }

    // The screen now shows the page, after the area `put` of it was put there
    // (empty for nothing): for every other page the screen has changed there
    // since it was last on screen.
    void shown(const raster::Page& page, const Area& put);

    // Nothing is known of the screen any more: the window system lost it (an
    // expose, a resize). A repaint puts the whole page and then tells shown.
    void forget();

private:
    int width_;
    int height_;
    // For each page that was on screen, the area in which the screen changed
    // since it last was; a page not listed may differ anywhere.
    std::map<const raster::Page*, Area> changed_since_;
    // The page on screen and the generation at which the screen holds its
    // pixels; no generation when what the screen holds is not known.
    const raster::Page* shown_ = nullptr;
    std::optional<std::uint64_t> shown_generation_;
    const raster::Page* prepared_ = nullptr;
    std::uint64_t prepared_generation_ = 0;
    Area prepared_area_;
};

}  // namespace graphics::screen
