// The X connection's errors, through Xlib, which SDL's x11 driver loads into
// the same process: one set of handlers serves both.
#include "window_sdl_x11.h"

#ifdef GRAPHICS_WITH_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <cstdio>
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

// Xlib calls this for each request the server refused; returning goes on.
int request_refused(Display*, XErrorEvent* error) {
    // A window named in a request has gone before the server got to it.
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    static bool named = false;
    if (!named) {
        named = true;
        std::fprintf(stderr, "graphics: the X server refused a request (error %d, request %d.%d); going on\n",
                     int(error->error_code), int(error->request_code), int(error->minor_code));
    }
    return 0;
}

}  // namespace

void watch_x_connection() {
    XSetIOErrorHandler(display_lost);
    XSetErrorHandler(request_refused);
}

#else

void watch_x_connection() {}

#endif

}  // namespace graphics
