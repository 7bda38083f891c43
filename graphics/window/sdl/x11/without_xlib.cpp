// The X11 part of a kit built without Xlib (its development files were not
// found): on an X server the window cannot show the pages, and says so.
//
// Implements: nothing of the X server's; SDL's own wait stands in for the
// wait on the connection. Reads no settings.
#include "x11.h"

namespace graphics {

void watch_x_connection() {}

void quiet_missing_extensions() {}

std::unique_ptr<Presenter> open_x11_presenter(_XDisplay*, unsigned long, int, int, std::string& error) {
    error = "the kit was built without Xlib";
    return nullptr;
}

int x11_desktop_scale(_XDisplay*) { return 1; }

X11Wait::X11Wait(_XDisplay*) : connection_(-1) {}

std::optional<bool> X11Wait::sleep_until(std::chrono::steady_clock::time_point) { return std::nullopt; }

}  // namespace graphics
