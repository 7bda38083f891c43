// The X11 part's front: the connection's errors, waiting on the connection,
// the desktop's scale, and the choice of the presenter for a window on an X
// server.
//
// Implements: the kit's own handling of a lost connection and of refused
// requests (in place of Xlib's, which prints several lines and ends the
// process), silence about extensions the server lacks, a wait on the
// connection to the nanosecond, the desktop's scale (GDK_SCALE, the server's
// Xft.dpi), and which presenter shows the pages (x11/shared_pages.cpp or
// x11/sent_pages.cpp). Does not: open the connection or the window (SDL
// does). Reads GDK_SCALE; Xlib reads DISPLAY through SDL.
#include "x11.h"

// Before Xlib, whose macros (None, say) would break it.
#include "os/os.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xext.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "measure.h"
#include "pages.h"

namespace graphics {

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
// The measuring log's lines, which the exit handlers would write, are
// written here.
int display_lost(Display* display) {
    write_error("graphics: the display was lost: the connection to the X server ");
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    if (name != nullptr && *name != '\0') {
        write_error(name);
        write_error(" ");
    }
    write_error("was broken\n");
    measure::ending_at_once();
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

// libXext calls this where a request needs an extension the server lacks;
// its own writes "Xlib: extension ... missing" on standard error.
int extension_missing(Display*, const char*, const char*) { return 0; }

}  // namespace

void quiet_missing_extensions() { XSetExtensionErrorHandler(extension_missing); }

void watch_x_connection() {
    os::ignore_broken_pipes();
    XSetIOErrorHandler(display_lost);
    XSetErrorHandler(request_refused);
}

std::unique_ptr<Presenter> open_x11_presenter(Display* display, unsigned long window, int width, int height,
                                              std::string& error) {
    // Where no presenter can show a page the window would stay black: it is
    // not opened.
    if (!shows_true_colour(display, window, error)) return nullptr;
    if (auto shared = X11SharedPages::open(display, window, width, height)) return shared;
    return X11SentPages::open(display, window, width, height, error);
}

int x11_desktop_scale(Display* display) {
    return desktop_scale(std::getenv("GDK_SCALE"), display != nullptr ? XResourceManagerString(display) : nullptr);
}

X11Wait::X11Wait(Display* display) : connection_(display != nullptr ? ConnectionNumber(display) : -1) {}

std::optional<bool> X11Wait::sleep_until(std::chrono::steady_clock::time_point deadline) {
    if (connection_ < 0) return std::nullopt;
    const auto left = deadline - std::chrono::steady_clock::now();
    const auto ns = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    const timespec timeout{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    pollfd connection{connection_, POLLIN, 0};
    const int ready = ::ppoll(&connection, 1, &timeout, nullptr);
    if (ready == 0) return false;
    // A connection that reports only an error is not waited on again and
    // again; the next pump meets the error.
    if (ready > 0 && (connection.revents & POLLIN) == 0) std::this_thread::sleep_until(deadline);
    if (ready > 0 || errno == EINTR) return true;
    connection_ = -1;  // no descriptor to wait on: the caller's own wait from now on
    return std::nullopt;
}

}  // namespace graphics
