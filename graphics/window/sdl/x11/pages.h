// The two presenters of a window on an X server, in the X11 part: pages
// sent through the connection, and pages in memory shared with the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster.h"
#include "screen.h"
#include "window/sdl/presenter.h"
#include "window/sdl/x11/lent_pages.h"

struct _XDisplay;

namespace graphics {

// Whether the X server shows the window's pixels as true colour: the
// window's visual and the screen's own are TrueColor or DirectColor. A display
// whose colours come from a colour map (8 bits of them, say) shows a window's
// pixels as entries of the map it has installed, whatever the window's visual.
// Otherwise false, with the reason in `error`.
bool shows_true_colour(_XDisplay* display, unsigned long window, std::string& error);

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
class X11SentPages : public Presenter {
public:
    // For a window of width × height that shows true colour
    // (shows_true_colour). Nothing, with the reason in `error`, where its
    // channels are not 1 to 16 bits each or its pixels are not 8, 16 or 32
    // bits.
    static std::unique_ptr<X11SentPages> open(_XDisplay* display, unsigned long window, int width, int height,
                                              std::string& error);
    ~X11SentPages() override;
    X11SentPages(const X11SentPages&) = delete;
    X11SentPages& operator=(const X11SentPages&) = delete;

    // The pause finds where the page differs from the page on screen, so that
    // only that rectangle is put afterwards.
    void prepare(const raster::Page& page) override;
    void present(const raster::Page& page) override;
    void repaint(const raster::Page& page, int window_width, int window_height) override;

protected:
    X11SentPages(int width, int height) : book_(width, height) {}
    // Makes what sending needs; false, with the reason in `error`, where it
    // cannot.
    bool set_up(_XDisplay* display, unsigned long window, int width, int height, std::string& error);

    // Puts the area of the page (inside the page, which is of the size given
    // to open) on the window. The page may change as soon as this returns.
    virtual void present_area(const raster::Page& page, const screen::Area& area);

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    void* gc_ = nullptr;

private:
    // Paints the area of the window black: where it is larger than its page.
    void paint_black(const screen::Area& area);

    screen::Book book_;
    void* image_ = nullptr;  // one page of the window's pixels, or lent a page's
    bool as_page_ = false;   // the window's pixels are laid out as a page's
    // A page channel's value, 0 to 255, in the window's pixel: red, green,
    // blue; a pixel is the three ORed.
    std::uint32_t channel_[3][256] = {};
};

// Pages in memory shared with the X server (the MIT-SHM extension): a page is
// put on the window by naming a rectangle of it, and the server reads the
// pixels from where they were drawn. Nothing is copied on the program's side,
// and the window needs no buffer of its own. The memory is a memory file
// passed to the server where it takes file descriptors (MIT-SHM 1.2), else a
// SysV segment that the server is seen to have attached; no other process's
// memory is ever shown, and none is left behind when the process ends. Pages
// in other memory are sent through the connection. The server reads a page a
// moment after it is put: these pages keep the rule of lent pages
// (lent_pages.h).
class X11SharedPages final : public X11SentPages {
public:
    // Nothing where the server cannot share memory with this process (it is
    // not on this machine, or lacks the extension), or where the window's
    // pixels are not laid out as a page's (24-bit true colour, 0x00RRGGBB,
    // least significant byte first, no gap between rows), or where pages
    // cannot be sent (X11SentPages::open tells why).
    static std::unique_ptr<X11SharedPages> open(_XDisplay* display, unsigned long window, int width, int height);
    ~X11SharedPages() override;

    // Memory for one page of the window's size, attached to the server; nothing
    // when the system has no more to share or the server refuses it. Once the
    // server has refused a SysV segment, or attached another one by its number
    // (it looks numbers up in an IPC namespace other than the program's),
    // nothing from then on.
    std::unique_ptr<raster::PageMemory> page_memory(int width, int height) override;

    // Waits until the server has read every rectangle put from the page, if it
    // has not yet (it has, mostly: it says so as it goes, and the window's
    // events bring the news).
    void touching(const raster::Page& page) override;

    class Segment;

private:
    X11SharedPages(int width, int height) : X11SentPages(width, height), width_(width), height_(height) {}
    // Whether the page's pixels are in memory handed out here.
    bool holds(const raster::Page& page) const;
    void present_area(const raster::Page& page, const screen::Area& area) override;

    void* visual_ = nullptr;
    int width_;
    int height_;
    bool descriptors_ = false;       // the server takes memory files
    bool segments_refused_ = false;  // the server cannot be given SysV segments
    LentPages lent_;
};

}  // namespace graphics
