// What the real window does when SDL talks to an X server, and the POSIX
// pieces of its start-up: the part holding everything X11 and POSIX, through
// Xlib and xcb, which SDL's x11 driver loads into the same process (one
// connection and one set of error handlers serve both). Nothing here sees
// SDL: SdlWindow hands over the display and the window SDL made.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "window/sdl/presenter.h"

struct _XDisplay;

namespace graphics {

// From now on:
// - The loss of the X connection (the server went away, the network dropped)
//   writes "graphics: the display was lost: ..." on standard error and ends
//   the process with status 1 at once, without tearing anything down: the
//   window and the connection are gone already, and any call into them would
//   only fail again. A write into the connection after the server has gone
//   is that loss too, not a SIGPIPE that would end the process without a
//   word: broken pipes are ignored (os::ignore_broken_pipes).
// - A request the server refuses because a window it names has just gone (a
//   window manager's frame destroyed while SDL asks about it, say) is passed
//   over silently; any other refused request is named once on standard error,
//   and the program runs on.
// Does nothing where the kit was built without Xlib.
void watch_x_connection();

// From now on libXext writes nothing when the X server lacks an extension
// that SDL or the kit asks for (RANDR, say): each goes on without it, and the
// kit says so itself where it cannot (x11.md). Called before SDL's video
// starts, which asks for extensions as it starts; nothing where the kit was
// built without Xlib.
void quiet_missing_extensions();

// The presenter of a window on an X server: pages in memory shared with the
// server where it can share them (x11/shared_pages.cpp), which sends the
// pages it did not hand out through the connection; else every page sent
// through the connection (x11/sent_pages.cpp). Nothing, with the reason in
// `error`, where the server cannot show the window's pages: a display whose
// colours come from a colour map, pixels that are not channels of 1 to 16
// bits, a kit built without Xlib.
std::unique_ptr<Presenter> open_x11_presenter(_XDisplay* display, unsigned long window, int width, int height,
                                              std::string& error);

// The whole factor the desktop enlarges X11 programs by: GDK_SCALE where it
// is a whole number from 1 up, else the Xft.dpi resource of `resources` (the
// server's RESOURCE_MANAGER property) divided by 96 and rounded down; 1 where
// neither says (x11/desktop_scale.cpp).
int desktop_scale(const char* gdk_scale, const char* resources);
// The same for the display: GDK_SCALE from the environment, the resources
// from the server. 1 where the kit was built without Xlib.
int x11_desktop_scale(_XDisplay* display);

// Waits on the display connection with a nanosecond timeout (SDL's own wait
// counts in whole milliseconds and wakes up to a millisecond early or late).
class X11Wait {
public:
    explicit X11Wait(_XDisplay* display);
    // Sleeps until the server sends something or the deadline passes; the
    // caller has just emptied the connection's queue, and nothing reads from
    // the connection while this thread sleeps. Answers false when it is sure
    // that nothing came, true when something may have; nothing where the
    // connection cannot be waited on, from then on.
    std::optional<bool> sleep_until(std::chrono::steady_clock::time_point deadline);

private:
    int connection_;  // its descriptor, or -1
};

// The environment SDL's video starts in, while this lives; afterwards it is
// as it was.
// - Without a session bus address, SDL's start-up asks libdbus for the
//   session bus, which forks and runs dbus-launch to look for one. Where no
//   dbus-launch can be run the answer is known to be "none": an address that
//   names no bus (DBUS_SESSION_BUS_ADDRESS=disabled:) gives that answer
//   without the child process, and SDL goes on without an input method
//   server as it would have.
// - libX11 parses the locale's Compose table when SDL opens its input
//   method; with a folder to keep the parsed table in (XCOMPOSECACHE,
//   compose_cache_folder), it does so once, and later starts read it from
//   there.
class VideoStartEnvironment {
public:
    VideoStartEnvironment();
    ~VideoStartEnvironment();
    VideoStartEnvironment(const VideoStartEnvironment&) = delete;
    VideoStartEnvironment& operator=(const VideoStartEnvironment&) = delete;

private:
    bool bus_set_ = false;
    bool compose_cache_set_ = false;
};

// The folder in which libX11 is to keep the locale's Compose table once it has
// parsed it, so that later starts read the table in place of parsing the
// Compose file again (several milliseconds, and its heap): `env` reads the
// environment, and the folder is made if missing. Nothing where libX11 keeps
// no such table (a process running as root or with ids other than its
// user's), already has a folder for it (XCOMPOSECACHE is set, or
// ~/.compose-cache exists), or there is nowhere to make one.
std::optional<std::string> compose_cache_folder(const std::function<const char*(const char*)>& env, bool privileged);

}  // namespace graphics
