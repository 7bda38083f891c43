// The X connection's errors and pages shared with the server, through Xlib,
// which SDL's x11 driver loads into the same process: one connection and one
// set of error handlers serve both.
#include "x11.h"

#ifdef GRAPHICS_WITH_X11
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

namespace {

// Whether the visual keeps red, green and blue where a page's pixel does
// (0x00RRGGBB).
bool has_page_channels(const Visual* visual) {
    return visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF;
}

// Whether the connection is a local socket: only then can the server reach
// memory of this machine, and only over one can a memory file be passed. A
// connection forwarded over the network may end at a server on another
// machine, which would attach a segment of its own by a segment's number.
bool on_this_machine(Display* display) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    return address.ss_family == AF_UNIX;
}

// Whether the server's MIT-SHM takes memory as a file descriptor (version
// 1.2 and later), which names the memory itself. A SysV segment is named by a
// number that the server looks up in its own IPC namespace, which need not be
// the program's (a container may share the X socket and not SysV IPC).
bool takes_descriptors(xcb_connection_t* connection) {
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
    if (version == nullptr) return false;
    const bool takes = version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
    std::free(version);
    return takes;
}

// Whether the server answers an error to the request, once it has done it.
bool answered_with_error(xcb_connection_t* connection, xcb_void_cookie_t request) {
    xcb_generic_error_t* error = xcb_request_check(connection, request);
    std::free(error);
    return error != nullptr;
}

}  // namespace

// Memory of one page, mapped here and attached to the server, and the image
// that describes it to Xlib. Whatever ends the process, the memory goes with
// it: a memory file has no name, and a SysV segment is marked for removal
// before the server is asked to attach it; the server's side goes with the
// connection.
class X11SharedPages::Segment final : public raster::PageMemory {
public:
    // `info` names the memory (the segment's number, or -1 for a memory
    // file) and the server's name for it.
    Segment(const X11SharedPages& owner, XImage* image, const XShmSegmentInfo& info, std::size_t bytes)
        : owner_(&owner), image_(image), info_(info), bytes_(bytes) {
        image_->data = info_.shmaddr;
        // Xlib finds the segment of an image through this pointer.
        image_->obdata = reinterpret_cast<char*>(&info_);
    }
    ~Segment() override {
        image_->data = nullptr;  // the segment's, not Xlib's to free
        XDestroyImage(image_);
        if (info_.shmid >= 0)
            ::shmdt(info_.shmaddr);
        else
            ::munmap(info_.shmaddr, bytes_);
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    raster::Pixel* pixels() override { return reinterpret_cast<raster::Pixel*>(info_.shmaddr); }

    const X11SharedPages* owner() const { return owner_; }
    XImage* image() const { return image_; }
    // The number of the last request that put a rectangle of this page, or 0;
    // bookkeeping of the window's, no part of the pixels.
    mutable unsigned long last_put = 0;

private:
    const X11SharedPages* owner_;
    XImage* image_;
    XShmSegmentInfo info_;
    std::size_t bytes_;
};

std::unique_ptr<X11SharedPages> X11SharedPages::open(Display* display, unsigned long window, int width, int height) {
    if (display == nullptr || !on_this_machine(display) || !XShmQueryExtension(display)) return nullptr;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return nullptr;
    const Visual* visual = attributes.visual;
    // The top byte of a page's pixel is zero: a 32-bit visual would take it
    // for a fully transparent alpha. On a direct-colour visual SDL gives the
    // window colour maps that map each value to itself, as true colour does.
    if (attributes.depth != 24 || visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
        !has_page_channels(visual))
        return nullptr;
    if (ImageByteOrder(display) != (std::endian::native == std::endian::little ? LSBFirst : MSBFirst)) return nullptr;
    std::unique_ptr<X11SharedPages> pages(new X11SharedPages);
    pages->display_ = display;
    pages->window_ = window;
    pages->visual_ = attributes.visual;
    pages->width_ = width;
    pages->height_ = height;
    pages->descriptors_ = takes_descriptors(XGetXCBConnection(display));
    GC gc = XCreateGC(display, window, 0, nullptr);
    if (gc == nullptr) return nullptr;
    pages->gc_ = gc;
    return pages;
}

X11SharedPages::~X11SharedPages() {
    if (gc_ != nullptr) XFreeGC(display_, static_cast<GC>(gc_));
}

namespace {

// A memory file of `bytes`, mapped here and attached to the server for
// reading as `seg`; its address, or nothing.
void* attach_memory_file(xcb_connection_t* connection, xcb_shm_seg_t seg, std::size_t bytes) {
    const int fd = ::memfd_create("graphics-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    // The server maps the file at this size: sealed, it cannot shrink under
    // the server's reads.
    if (::ftruncate(fd, off_t(bytes)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return nullptr;
    }
    void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    // xcb closes the descriptor once it has passed it on; the mapping keeps
    // the memory.
    if (answered_with_error(connection, xcb_shm_attach_fd_checked(connection, seg, fd, 1))) {
        ::munmap(at, bytes);
        return nullptr;
    }
    return at;
}

// A SysV segment of `bytes`, attached here and by the server for reading as
// `seg`, once it is known that the server attached this very segment; its
// address and number, or nothing. `refused` tells that the server refused the
// segment or attached another one by its number: it will do the same with
// the next.
void* attach_segment(xcb_connection_t* connection, xcb_shm_seg_t seg, std::size_t bytes, int& id, bool& refused) {
    // A segment outlives the process until it is marked for removal: nothing
    // may end the process between its making and its marking (nothing but a
    // kill that cannot be held back). Linux lets the server attach a segment
    // marked for removal; the system frees it once the last attach goes.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* at = id >= 0 ? ::shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (at == reinterpret_cast<void*>(-1)) return nullptr;
    if (answered_with_error(connection, xcb_shm_attach_checked(connection, seg, std::uint32_t(id), 1))) {
        ::shmdt(at);
        refused = true;
        return nullptr;
    }
    // The server looked the number up in its own IPC namespace: the segment
    // it attached is this one only if this one has gained its attach, which
    // with the program's own makes two.
    shmid_ds state{};
    if (::shmctl(id, IPC_STAT, &state) != 0 || state.shm_nattch != 2) {
        xcb_shm_detach(connection, seg);
        xcb_flush(connection);
        ::shmdt(at);
        refused = true;
        return nullptr;
    }
    return at;
}

}  // namespace

std::unique_ptr<raster::PageMemory> X11SharedPages::page_memory() {
    if (segments_refused_) return nullptr;
    XShmSegmentInfo info{};
    XImage* image = XShmCreateImage(display_, static_cast<Visual*>(visual_), 24, ZPixmap, nullptr, &info,
                                    unsigned(width_), unsigned(height_));
    if (image == nullptr) return nullptr;
    // Rows as a page lays them out: 32-bit pixels, no gap.
    if (image->bits_per_pixel != 32 || image->bytes_per_line != width_ * 4) {
        XDestroyImage(image);
        return nullptr;
    }
    const std::size_t bytes = std::size_t(image->bytes_per_line) * std::size_t(height_);
    xcb_connection_t* connection = XGetXCBConnection(display_);
    info.shmseg = xcb_generate_id(connection);
    info.shmid = -1;
    info.readOnly = True;  // the server only reads the pages
    void* at = descriptors_ ? attach_memory_file(connection, xcb_shm_seg_t(info.shmseg), bytes)
                            : attach_segment(connection, xcb_shm_seg_t(info.shmseg), bytes, info.shmid,
                                             segments_refused_);
    if (at == nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    info.shmaddr = static_cast<char*>(at);
    return std::make_unique<Segment>(*this, image, info, bytes);
}

bool X11SharedPages::holds(const raster::Page& page) const {
    const auto* segment = dynamic_cast<const Segment*>(page.memory());
    return segment != nullptr && segment->owner() == this;
}

namespace {

const X11SharedPages::Segment& segment_of(const raster::Page& page) {
    return static_cast<const X11SharedPages::Segment&>(*page.memory());
}

}  // namespace

void X11SharedPages::put(const raster::Page& page, const raster::Rect& r) {
    const Segment& segment = segment_of(page);
    finish(page);
    page.settle();  // the server reads the memory, not the page
    // The server answers each put with a completion event once it has read
    // the pixels; the event's number tells that every earlier request is done.
    XShmPutImage(display_, window_, static_cast<GC>(gc_), segment.image(), r.left, r.top, r.left, r.top,
                 unsigned(r.right - r.left + 1), unsigned(r.bottom - r.top + 1), True);
    segment.last_put = NextRequest(display_) - 1;
    XFlush(display_);
}

void X11SharedPages::finish(const raster::Page& page) {
    const Segment& segment = segment_of(page);
    if (segment.last_put == 0) return;
    // Request numbers count up and wrap around.
    if (long(LastKnownRequestProcessed(display_) - segment.last_put) < 0) XSync(display_, False);
    segment.last_put = 0;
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

bool is_true_colour(const Visual* visual) {
    // On a direct-colour visual SDL gives the window colour maps that map
    // each value to itself, as true colour does.
    return visual != nullptr && (visual->c_class == TrueColor || visual->c_class == DirectColor);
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

std::unique_ptr<X11SentPages> X11SentPages::open(Display* display, unsigned long window, int width,
                                                           int height, std::string& error) {
    XWindowAttributes attributes;
    if (!attributes_of(display, window, attributes, error)) return nullptr;
    Visual* visual = attributes.visual;
    const std::string kind = visual_name(attributes.depth, visual);
    std::unique_ptr<X11SentPages> pages(new X11SentPages);
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (int c = 0; c < 3; ++c) {
        const int shift = masks[c] == 0 ? 0 : std::countr_zero(masks[c]);
        const int bits = std::popcount(masks[c]);
        if (bits == 0 || bits > 16 || masks[c] >> shift != (1ul << bits) - 1) {
            error = "the display's " + kind + " does not keep red, green and blue as channels of 1 to 16 bits";
            return nullptr;
        }
        for (std::uint32_t v = 0; v < 256; ++v) {
            const std::uint32_t value = bits <= 8 ? v >> (8 - bits) : v << (bits - 8) | v >> (16 - bits);
            pages->channel_[c][v] = value << shift;
        }
    }
    XImage* image = XCreateImage(display, visual, unsigned(attributes.depth), ZPixmap, 0, nullptr, unsigned(width),
                                 unsigned(height), 32, 0);
    if (image == nullptr) {
        error = "no image of the window's pixels can be made";
        return nullptr;
    }
    pages->image_ = image;  // freed with the pages from here on
    if (image->bits_per_pixel != 8 && image->bits_per_pixel != 16 && image->bits_per_pixel != 32) {
        error = "the display's " + kind + " lays out " + std::to_string(image->bits_per_pixel) +
                " bits a pixel; pages are converted into 8, 16 or 32";
        return nullptr;
    }
    // Written in this machine's order; Xlib swaps the bytes for a server of
    // the other order.
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    // Where the window's pixels are a page's own (0x00RRGGBB in 32 bits, rows
    // without a gap), the page itself is sent, with nothing converted.
    pages->as_page_ = image->bits_per_pixel == 32 && image->bytes_per_line == width * 4 && has_page_channels(visual);
    if (!pages->as_page_)
        image->data = static_cast<char*>(std::calloc(std::size_t(image->bytes_per_line), std::size_t(height)));
    if (!pages->as_page_ && image->data == nullptr) {
        error = "not enough memory for an image of the window's pixels";
        return nullptr;
    }
    GC gc = XCreateGC(display, window, 0, nullptr);
    if (gc == nullptr) {
        error = "the X server gave no graphics context for the window";
        return nullptr;
    }
    pages->display_ = display;
    pages->window_ = window;
    pages->gc_ = gc;
    return pages;
}

X11SentPages::~X11SentPages() {
    if (image_ != nullptr) XDestroyImage(static_cast<XImage*>(image_));  // and its data, if any
    if (gc_ != nullptr) XFreeGC(display_, static_cast<GC>(gc_));
}

void X11SentPages::put(const raster::Page& page, const raster::Rect& r) {
    auto* image = static_cast<XImage*>(image_);
    const int count = r.right - r.left + 1;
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
            if (bytes == 4) convert_row<std::uint32_t>(channel_, from, count, into);
            else if (bytes == 2) convert_row<std::uint16_t>(channel_, from, count, into);
            else convert_row<std::uint8_t>(channel_, from, count, into);
        }
    }
    XPutImage(display_, window_, static_cast<GC>(gc_), image, r.left, r.top, r.left, r.top, unsigned(count),
              unsigned(r.bottom - r.top + 1));
    if (as_page_) image->data = nullptr;
    XFlush(display_);
}

void X11SentPages::paint_black(const raster::Rect& r) {
    if (r.right < r.left || r.bottom < r.top) return;
    // The graphics context's foreground is pixel 0, black in a true-colour
    // visual and in the colour maps SDL gives direct-colour ones.
    XFillRectangle(display_, window_, static_cast<GC>(gc_), r.left, r.top, unsigned(r.right - r.left + 1),
                   unsigned(r.bottom - r.top + 1));
    XFlush(display_);
}

std::optional<std::string> compose_cache_folder(const std::function<const char*(const char*)>& env, bool privileged) {
    if (privileged) return std::nullopt;
    const auto set = [&env](const char* name) {
        const char* value = env(name);
        return value != nullptr && *value != '\0' ? std::optional<std::string>(value) : std::nullopt;
    };
    if (set("XCOMPOSECACHE")) return std::nullopt;
    const auto home = set("HOME");
    struct stat st;
    if (home && ::stat((*home + "/.compose-cache").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    // The user's cache folder, as desktops name it; a relative one is no
    // folder of the user's.
    std::string folder;
    if (const auto cache = set("XDG_CACHE_HOME"); cache && cache->front() == '/')
        folder = *cache;
    else if (home && home->front() == '/')
        folder = *home + "/.cache";
    else
        return std::nullopt;
    for (const char* part : {"", "/graphics-kit", "/graphics-kit/compose"}) {
        const std::string path = folder + part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    }
    folder += "/graphics-kit/compose";
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return folder;
}

#else

void watch_x_connection() {}

std::optional<std::string> compose_cache_folder(const std::function<const char*(const char*)>&, bool) {
    return std::nullopt;
}

std::unique_ptr<X11SharedPages> X11SharedPages::open(_XDisplay*, unsigned long, int, int) { return nullptr; }
X11SharedPages::~X11SharedPages() = default;
std::unique_ptr<raster::PageMemory> X11SharedPages::page_memory() { return nullptr; }
bool X11SharedPages::holds(const raster::Page&) const { return false; }
void X11SharedPages::put(const raster::Page&, const raster::Rect&) {}
void X11SharedPages::finish(const raster::Page&) {}

bool shows_true_colour(_XDisplay*, unsigned long, std::string&) { return true; }

std::unique_ptr<X11SentPages> X11SentPages::open(_XDisplay*, unsigned long, int, int, std::string& error) {
    error = "the kit was built without Xlib";
    return nullptr;
}
X11SentPages::~X11SentPages() = default;
void X11SentPages::put(const raster::Page&, const raster::Rect&) {}
void X11SentPages::paint_black(const raster::Rect&) {}

#endif

}  // namespace graphics
