// The X connection's end, through Xlib, which SDL's x11 driver loads into the
// same process: one handler serves both.
#include "window_sdl_x11.h"

#ifdef GRAPHICS_WITH_X11
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>
#endif

namespace graphics {

#ifdef GRAPHICS_WITH_X11
namespace {

void write_error(const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= std::size_t(n);
    }
}

// Xlib calls this once the connection is unusable; it must not return. Only
// writes and _exit: the process may be deep inside Xlib, holding its locks.
int display_lost(Display* display) {
    write_error("graphics: the display was lost: the connection to the X server ");
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    if (name != nullptr && *name != '\0') {
        write_error(name);
        write_error(" ");
    }
    write_error("was broken\n");
    ::_exit(1);
}

}  // namespace

void end_on_lost_x_display() { XSetIOErrorHandler(display_lost); }

#else

void end_on_lost_x_display() {}

#endif

}  // namespace graphics
