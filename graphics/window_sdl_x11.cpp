// The X connection's errors and pages shared with the server, through Xlib,
// which SDL's x11 driver loads into the same process: one connection and one
// set of error handlers serve both.
#include "window_sdl_x11.h"

#ifdef GRAPHICS_WITH_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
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

namespace {

// Whether the connection is a local socket: only then is a shared memory
// segment's number the same segment for the server. A connection forwarded
// over the network may end at a server on another machine, which would attach
// a segment of its own by that number.
bool on_this_machine(Display* display) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    return address.ss_family == AF_UNIX;
}

// The error the server answers to one request, caught while that request is
// made and waited for.
class RequestErrors {
public:
    RequestErrors() : before_(XSetErrorHandler(record)) { failed_ = false; }
    ~RequestErrors() { XSetErrorHandler(before_); }
    RequestErrors(const RequestErrors&) = delete;
    RequestErrors& operator=(const RequestErrors&) = delete;
    bool failed(Display* display) {
        XSync(display, False);
        return failed_;
    }

private:
    static int record(Display*, XErrorEvent*) {
        failed_ = true;
        return 0;
    }
    static inline bool failed_ = false;
    XErrorHandler before_;
};

}  // namespace

// One page's pixels in a shared memory segment the server has attached, and
// the image that describes them to Xlib. The segment is marked for removal as
// soon as both sides have it, so the system frees it when the process ends,
// however it ends; the server's side goes with the connection.
class X11SharedPages::Segment final : public raster::PageMemory {
public:
    Segment(const X11SharedPages& owner, XImage* image, const XShmSegmentInfo& info)
        : owner_(&owner), image_(image), info_(info) {
        // Xlib finds the segment of an image through this pointer.
        image_->obdata = reinterpret_cast<char*>(&info_);
    }
    ~Segment() override {
        image_->data = nullptr;  // the segment's, not Xlib's to free
        XDestroyImage(image_);
        ::shmdt(info_.shmaddr);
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
        visual->red_mask != 0xFF0000 || visual->green_mask != 0x00FF00 || visual->blue_mask != 0x0000FF)
        return nullptr;
    if (ImageByteOrder(display) != (std::endian::native == std::endian::little ? LSBFirst : MSBFirst)) return nullptr;
    std::unique_ptr<X11SharedPages> pages(new X11SharedPages);
    pages->display_ = display;
    pages->window_ = window;
    pages->visual_ = attributes.visual;
    pages->width_ = width;
    pages->height_ = height;
    GC gc = XCreateGC(display, window, 0, nullptr);
    if (gc == nullptr) return nullptr;
    pages->gc_ = gc;
    return pages;
}

X11SharedPages::~X11SharedPages() {
    if (gc_ != nullptr) XFreeGC(display_, static_cast<GC>(gc_));
}

std::unique_ptr<raster::PageMemory> X11SharedPages::page_memory() {
    XShmSegmentInfo info{};
    XImage* image = XShmCreateImage(display_, static_cast<Visual*>(visual_), 24, ZPixmap, nullptr, &info,
                                    unsigned(width_), unsigned(height_));
    if (image == nullptr) return nullptr;
    const auto drop_image = [image] { XDestroyImage(image); };
    // Rows as a page lays them out: 32-bit pixels, no gap.
    if (image->bits_per_pixel != 32 || image->bytes_per_line != width_ * 4) {
        drop_image();
        return nullptr;
    }
    const std::size_t bytes = std::size_t(image->bytes_per_line) * std::size_t(height_);
    info.shmid = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info.shmid < 0) {
        drop_image();
        return nullptr;
    }
    void* at = ::shmat(info.shmid, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        ::shmctl(info.shmid, IPC_RMID, nullptr);
        drop_image();
        return nullptr;
    }
    info.shmaddr = image->data = static_cast<char*>(at);
    info.readOnly = True;  // the server only reads the pages
    bool attached;
    {
        RequestErrors errors;
        attached = XShmAttach(display_, &info) && !errors.failed(display_);
    }
    ::shmctl(info.shmid, IPC_RMID, nullptr);
    if (!attached) {
        image->data = nullptr;
        ::shmdt(at);
        drop_image();
        return nullptr;
    }
    return std::make_unique<Segment>(*this, image, info);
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

#endif

}  // namespace graphics
