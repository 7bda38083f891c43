// The sent pages presenter: on an X server, pages sent through the connection
// with XPutImage, a rectangle at a time, in the pixels of the window's visual;
// used where pages cannot be shared with the server (x11/shared_pages.cpp
// sends the pages it did not hand out this way too).
//
// Implements: prepare (finds the rectangle in which the page differs from the
// page on screen), present (that rectangle, or what may differ), repaint (the
// whole page, and black outside it where the window is larger), and the
// conversion into 30-bit deep colour, 16-bit, 32-bit with alpha (opaque) and
// any other true-colour visual of 1 to 16 bits a channel; the check that a display shows true
// colour. Does not: hand out page memory (x11/shared_pages.cpp does), or show
// a display whose colours come from a colour map. Reads no settings; Xlib
// reads DISPLAY through SDL.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdlib>
#include <string>

#include "pages.h"
#include "visuals.h"

namespace graphics {

bool has_page_channels(const Visual* visual) {
    return visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF;
}

bool is_true_colour(const Visual* visual) {
    return visual != nullptr && (visual->c_class == TrueColor || visual->c_class == DirectColor);
}

namespace {

const char* class_name(int visual_class) {
    switch (visual_class) {
        case StaticGray:
            return "StaticGray";
        case GrayScale:
            return "GrayScale";
        case StaticColor:
            return "StaticColor";
        case PseudoColor:
            return "PseudoColor";
        case TrueColor:
            return "TrueColor";
        case DirectColor:
            return "DirectColor";
        default:
            return "unknown";
    }
}

// Each pixel of a page's row converted through the channel tables into a row
// of `Out` pixels.
template <class Out>
void convert_row(const std::uint32_t (&channel)[3][256], const raster::Pixel* from, int count, void* into) {
    auto* out = static_cast<Out*>(into);
    for (int x = 0; x < count; ++x) {
        const raster::Pixel p = from[x];
        out[x] = Out(channel[0][p >> 16 & 0xFF] | channel[1][p >> 8 & 0xFF] | channel[2][p & 0xFF]);
    }
}

// A visual as the reasons name it, such as "30-bit TrueColor visual".
std::string visual_name(int depth, const Visual* visual) {
    return std::to_string(depth) + "-bit " + class_name(visual->c_class) + " visual";
}

// The window's attributes, its visual among them; false, with the reason in
// `error`, where the server does not give them.
bool attributes_of(Display* display, unsigned long window, XWindowAttributes& attributes, std::string& error) {
    if (display != nullptr && XGetWindowAttributes(display, window, &attributes) && attributes.visual != nullptr)
        return true;
    error = "the X server does not tell how the window's pixels are laid out";
    return false;
}

}  // namespace

bool shows_true_colour(Display* display, unsigned long window, std::string& error) {
    XWindowAttributes attributes;
    if (!attributes_of(display, window, attributes, error)) return false;
    const Visual* screen = attributes.screen != nullptr ? DefaultVisualOfScreen(attributes.screen) : nullptr;
    const int screen_depth = attributes.screen != nullptr ? DefaultDepthOfScreen(attributes.screen) : 0;
    const auto refuse = [&error](int depth, const Visual* visual) {
        error = "the display's " + visual_name(depth, visual) +
                " takes its colours from a colour map; pages are drawn in true colour";
        return false;
    };
    if (screen != nullptr && !is_true_colour(screen)) return refuse(screen_depth, screen);
    if (!is_true_colour(attributes.visual)) return refuse(attributes.depth, attributes.visual);
    return true;
}

std::unique_ptr<X11SentPages> X11SentPages::open(Display* display, unsigned long window, int width, int height,
                                                 std::string& error) {
    std::unique_ptr<X11SentPages> pages(new X11SentPages(width, height));
    if (!pages->set_up(display, window, width, height, error)) return nullptr;
    return pages;
}

bool X11SentPages::set_up(Display* display, unsigned long window, int width, int height, std::string& error) {
    XWindowAttributes attributes;
    if (!attributes_of(display, window, attributes, error)) return false;
    Visual* visual = attributes.visual;
    const std::string kind = visual_name(attributes.depth, visual);
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    // The bits of the depth that hold no channel: a 32-bit visual's alpha,
    // which a compositor reads. They are all set, so that the window is
    // opaque.
    const unsigned long depth_bits = attributes.depth >= 32 ? 0xFFFFFFFFul : (1ul << attributes.depth) - 1;
    const auto alpha = std::uint32_t(depth_bits & ~(masks[0] | masks[1] | masks[2]));
    for (int c = 0; c < 3; ++c) {
        const int shift = masks[c] == 0 ? 0 : std::countr_zero(masks[c]);
        const int bits = std::popcount(masks[c]);
        if (bits == 0 || bits > 16 || masks[c] >> shift != (1ul << bits) - 1) {
            error = "the display's " + kind + " does not keep red, green and blue as channels of 1 to 16 bits";
            return false;
        }
        for (std::uint32_t v = 0; v < 256; ++v) {
            const std::uint32_t value = bits <= 8 ? v >> (8 - bits) : v << (bits - 8) | v >> (16 - bits);
            channel_[c][v] = value << shift | (c == 0 ? alpha : 0);
        }
    }
    XImage* image = XCreateImage(display, visual, unsigned(attributes.depth), ZPixmap, 0, nullptr, unsigned(width),
                                 unsigned(height), 32, 0);
    if (image == nullptr) {
        error = "no image of the window's pixels can be made";
        return false;
    }
    image_ = image;  // freed with the pages from here on
    if (image->bits_per_pixel != 8 && image->bits_per_pixel != 16 && image->bits_per_pixel != 32) {
        error = "the display's " + kind + " lays out " + std::to_string(image->bits_per_pixel) +
                " bits a pixel; pages are converted into 8, 16 or 32";
        return false;
    }
    // Written in this machine's order; Xlib swaps the bytes for a server of
    // the other order.
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    // Where the window's pixels are a page's own (0x00RRGGBB in 32 bits, rows
    // without a gap, no alpha), the page itself is sent, with nothing
    // converted.
    as_page_ = image->bits_per_pixel == 32 && image->bytes_per_line == width * 4 && has_page_channels(visual) &&
               alpha == 0;
    if (!as_page_) image->data = static_cast<char*>(std::calloc(std::size_t(image->bytes_per_line), std::size_t(height)));
    if (!as_page_ && image->data == nullptr) {
        error = "not enough memory for an image of the window's pixels";
        return false;
    }
    // Its foreground paints black: pixel 0 with the alpha bits set.
    XGCValues values{};
    values.foreground = alpha;
    GC gc = XCreateGC(display, window, GCForeground, &values);
    if (gc == nullptr) {
        error = "the X server gave no graphics context for the window";
        return false;
    }
    display_ = display;
    window_ = window;
    gc_ = gc;
    return true;
}

X11SentPages::~X11SentPages() {
    if (image_ != nullptr) XDestroyImage(static_cast<XImage*>(image_));  // and its data, if any
    if (gc_ != nullptr) XFreeGC(display_, static_cast<GC>(gc_));
}

void X11SentPages::prepare(const raster::Page& page) {
    touching(page);  // the pixels may be written as they are read
    book_.prepare(page);
}

void X11SentPages::present(const raster::Page& page) {
    const screen::Area area = book_.to_present(page);
    if (!area.empty()) present_area(page, area);
    book_.shown(page, area);
}

void X11SentPages::repaint(const raster::Page& page, int window_width, int window_height) {
    book_.forget();
    present_area(page, {0, 0, page.width(), page.height()});
    // A window manager may make the window larger than the page, whatever
    // size it asked for: the screen there would keep what it showed before.
    for (const screen::Area& area : screen::outside(page, window_width, window_height))
        if (!area.empty()) paint_black(area);
    book_.shown(page, {});
}

void X11SentPages::present_area(const raster::Page& page, const screen::Area& area) {
    auto* image = static_cast<XImage*>(image_);
    const raster::Rect r = screen::corners(area);
    if (as_page_) {
        // Lent for the put: Xlib copies the rectangle into its request before
        // XPutImage returns.
        image->data = reinterpret_cast<char*>(const_cast<raster::Pixel*>(page.row(0)));
    } else {
        const int bytes = image->bits_per_pixel / 8;
        for (int y = r.top; y <= r.bottom; ++y) {
            const raster::Pixel* from = page.row(y) + r.left;
            void* into =
                image->data + std::size_t(y) * std::size_t(image->bytes_per_line) + std::size_t(r.left * bytes);
            if (bytes == 4) convert_row<std::uint32_t>(channel_, from, area.width, into);
            else if (bytes == 2) convert_row<std::uint16_t>(channel_, from, area.width, into);
            else convert_row<std::uint8_t>(channel_, from, area.width, into);
        }
    }
    XPutImage(display_, window_, static_cast<GC>(gc_), image, area.x, area.y, area.x, area.y, unsigned(area.width),
              unsigned(area.height));
    if (as_page_) image->data = nullptr;
    XFlush(display_);
}

void X11SentPages::paint_black(const screen::Area& area) {
    // The graphics context's foreground is pixel 0 but for its alpha, black
    // in a true-colour visual and in the colour maps SDL gives direct-colour
    // ones.
    XFillRectangle(display_, window_, static_cast<GC>(gc_), area.x, area.y, unsigned(area.width),
                   unsigned(area.height));
    XFlush(display_);
}

}  // namespace graphics
