// How the real window puts pages on screen: a presenter. SdlWindow keeps the
// window, its events and its keys, and chooses one presenter when it opens:
// SDL's window surface (surface_presenter.h) on window systems other than
// X11, or on an X server pages shared with it or sent through the
// connection (x11/x11.h). Each keeps the bookkeeping of its screen
// (graphics/screen.h).
#pragma once

#include <memory>

#include "raster.h"

namespace graphics {

class Presenter {
public:
    virtual ~Presenter() = default;

    // Memory for one of the kit's pages of width × height, where the window
    // system can read a page where it is drawn; nothing otherwise.
    virtual std::unique_ptr<raster::PageMemory> page_memory(int /*width*/, int /*height*/) { return nullptr; }

    // The kit is about to reach the page's pixels (Window::touching): a
    // presenter that lends pages to the window system reclaims it here.
    virtual void touching(const raster::Page&) {}

    // The page, not the one on screen, is likely the next shown: whatever a
    // show will need is found or copied now, and nothing is shown.
    virtual void prepare(const raster::Page& page) = 0;

    // Presents the page, that is shows it: puts on screen the part of it that
    // may differ from the screen (what prepare found, where it still holds).
    virtual void present(const raster::Page& page) = 0;

    // Shows the whole page again, black outside it in a window of
    // window_width × window_height: the window system lost what the screen
    // held (an expose, a resize).
    virtual void repaint(const raster::Page& page, int window_width, int window_height) = 0;
};

}  // namespace graphics
