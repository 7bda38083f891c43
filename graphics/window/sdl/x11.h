// What the real window adds when SDL talks to an X server: errors on the
// connection are the kit's to report, not Xlib's, whose default is to print
// several lines and end the process; and pages the server reads where they are
// drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "raster.h"

struct _XDisplay;

namespace graphics {

// From now on:
// - The loss of the X connection (the server went away, the network dropped)
//   writes "graphics: the display was lost: ..." on standard error and ends
//   the process with status 1 at once, without tearing anything down: the
//   window and the connection are gone already, and any call into them would
//   only fail again.
// - A request the server refuses because a window it names has just gone (a
//   window manager's frame destroyed while SDL asks about it, say) is passed
//   over silently; any other refused request is named once on standard error,
//   and the program runs on.
// Does nothing where the kit was built without Xlib.
void watch_x_connection();

// The folder in which libX11 is to keep the locale's Compose table once it has
// parsed it, so that later starts read the table in place of parsing the
// Compose file again (several milliseconds, and its heap): `env` reads the
// environment, and the folder is made if missing. Nothing where libX11 keeps
// no such table (a process running as root or with ids other than its
// user's), already has a folder for it (XCOMPOSECACHE is set, or
// ~/.compose-cache exists), or there is nowhere to make one.
std::optional<std::string> compose_cache_folder(const std::function<const char*(const char*)>& env, bool privileged);

// Whether the X server shows the window's pixels as true colour: the
// window's visual and the screen's own are TrueColor or DirectColor. A display
// whose colours come from a colour map (8 bits of them, say) shows a window's
// pixels as entries of the map it has installed, whatever the window's visual.
// Otherwise false, with the reason in `error`. True without Xlib.
bool shows_true_colour(_XDisplay* display, unsigned long window, std::string& error);

// Pages in memory shared with the X server (the MIT-SHM extension): a page is
// put on the window by naming a rectangle of it, and the server reads the
// pixels from where they were drawn. Nothing is copied on the program's side,
// and the window needs no buffer of its own. The memory is a memory file
// passed to the server where it takes file descriptors (MIT-SHM 1.2), else a
// SysV segment that the server is seen to have attached; no other process's
// memory is ever shown, and none is left behind when the process ends.
class X11SharedPages {
public:
    // Nothing where the server cannot share memory with this process (it is
    // not on this machine, or lacks the extension), or where the window's
    // pixels are not laid out as a page's (24-bit true colour, 0x00RRGGBB,
    // least significant byte first, no gap between rows).
    static std::unique_ptr<X11SharedPages> open(_XDisplay* display, unsigned long window, int width, int height);
    ~X11SharedPages();
    X11SharedPages(const X11SharedPages&) = delete;
    X11SharedPages& operator=(const X11SharedPages&) = delete;

    // Memory for one page of the window's size, attached to the server; nothing
    // when the system has no more to share or the server refuses it. Once the
    // server has refused a SysV segment, or attached another one by its number
    // (it looks numbers up in an IPC namespace other than the program's),
    // nothing from then on.
    std::unique_ptr<raster::PageMemory> page_memory();

    // Whether the page's pixels are in memory handed out here.
    bool holds(const raster::Page& page) const;

    // Puts the rectangle of the page (corners in order, inside the page) on the
    // window. The server reads it a moment later: until `finish`, the page
    // must not change. The page must be held here.
    void put(const raster::Page& page, const raster::Rect& r);

    // Waits until the server has read every rectangle put from the page, if it
    // has not yet (it has, mostly: it says so as it goes, and the window's
    // events bring the news).
    void finish(const raster::Page& page);

    class Segment;

private:
    X11SharedPages() = default;
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    void* gc_ = nullptr;
    void* visual_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool descriptors_ = false;       // the server takes memory files
    bool segments_refused_ = false;  // the server cannot be given SysV segments
};

// Pages sent to the server through the connection, a rectangle at a time, in
// the pixels of the window's own visual: where a page cannot be shared with
// the server (it is on another machine or in another IPC namespace, lacks the
// extension, or the window's pixels are not laid out as a page's). Where they
// are, the page's own pixels are sent; otherwise each rectangle is converted
// from the page's 0x00RRGGBB first (deep colour's 10 bits a channel, 16-bit
// displays): a channel of fewer than 8 bits keeps a page channel's top bits,
// one of more repeats them below. SDL's window surface is not used on X11: SDL
// shares it with the server as a SysV segment without checking that the
// server attached that very segment.
class X11SentPages {
public:
    // For a window that shows true colour (shows_true_colour). Nothing, with
    // the reason in `error`, where its channels are not 1 to 16 bits each or
    // its pixels are not 8, 16 or 32 bits.
    static std::unique_ptr<X11SentPages> open(_XDisplay* display, unsigned long window, int width, int height,
                                                   std::string& error);
    ~X11SentPages();
    X11SentPages(const X11SentPages&) = delete;
    X11SentPages& operator=(const X11SentPages&) = delete;

    // Puts the rectangle of the page (corners in order, inside the page, which
    // is of the size given to open) on the window. The page may change as
    // soon as this returns.
    void put(const raster::Page& page, const raster::Rect& r);

    // Paints the rectangle of the window (corners in order) black: where the
    // window is larger than its page.
    void paint_black(const raster::Rect& r);

private:
    X11SentPages() = default;
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    void* gc_ = nullptr;
    void* image_ = nullptr;  // one page of the window's pixels, or lent a page's
    bool as_page_ = false;   // the window's pixels are laid out as a page's
    // A page channel's value, 0 to 255, in the window's pixel: red, green,
    // blue; a pixel is the three ORed.
    std::uint32_t channel_[3][256] = {};
};


}  // namespace graphics
