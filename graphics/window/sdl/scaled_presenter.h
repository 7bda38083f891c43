// The presenter of a window whose screen shows programs enlarged: the pages,
// of the size the program asked for, are scaled into a show of the window's
// size (graphics/scaled.h), which the presenter of the window system puts on
// screen as it would a page. Any presenter can be wrapped, whatever told the
// window its screen's scale (an X server's settings, a Wayland output's
// buffer scale).
#pragma once

#include <memory>

#include "presenter.h"

namespace graphics {

// Shows pages of page_width × page_height through `shows`, a presenter for a
// window of show_width × show_height, larger.
std::unique_ptr<Presenter> scaled_presenter(std::unique_ptr<Presenter> shows, int page_width, int page_height,
                                            int show_width, int show_height);

}  // namespace graphics
