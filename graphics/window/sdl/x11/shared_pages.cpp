// The shared pages presenter: on an X server of this machine with MIT-SHM
// and 24-bit pixels laid out as a page's, the kit's pages live in memory
// shared with the server, and are put on the window from there with
// XShmPutImage: nothing is copied on the program's side. The memory is a
// memory file passed to the server where it takes file descriptors, else a
// SysV segment the server is seen to have attached.
//
// Implements: page memory, the rule of pages the server may still be reading
// (lent_pages.h: touching waits for the server's reads),
// prepare, present and repaint as the sent pages do (x11/sent_pages.cpp), which
// also send the pages in other memory. Does not: share pages with a server on
// another machine, in another IPC namespace or without MIT-SHM, or on a
// display of other than 24 bits (the pages are sent there). Reads no
// settings; Xlib reads DISPLAY through SDL.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <bit>
#include <cstdlib>

#include "pages.h"
#include "visuals.h"

namespace graphics {

namespace {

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
    // for a fully transparent alpha.
    if (attributes.depth != 24 || !is_true_colour(visual) || !has_page_channels(visual)) return nullptr;
    if (ImageByteOrder(display) != (std::endian::native == std::endian::little ? LSBFirst : MSBFirst)) return nullptr;
    std::unique_ptr<X11SharedPages> pages(new X11SharedPages(width, height));
    // Pages the server refuses to share go on screen the other way.
    std::string error;
    if (!pages->set_up(display, window, width, height, error)) return nullptr;
    pages->visual_ = attributes.visual;
    pages->descriptors_ = takes_descriptors(XGetXCBConnection(display));
    return pages;
}

X11SharedPages::~X11SharedPages() = default;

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

std::unique_ptr<raster::PageMemory> X11SharedPages::page_memory(int width, int height) {
    if (segments_refused_ || width != width_ || height != height_) return nullptr;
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

void X11SharedPages::touching(const raster::Page& page) {
    if (!holds(page)) return;
    const auto read = lent_.reclaim(page);
    // Request numbers count up and wrap around.
    const auto unread = [&] {
        return read && long(LastKnownRequestProcessed(display_) - static_cast<unsigned long>(*read)) < 0;
    };
    // The server's word that it has read may be waiting on the connection
    // already (a page put just before the pause: the window's show at a
    // scale); only where it is not is the server asked and waited for.
    if (unread()) XEventsQueued(display_, QueuedAfterReading);
    if (unread()) XSync(display_, False);
}

void X11SharedPages::present_area(const raster::Page& page, const screen::Area& area) {
    if (!holds(page)) return X11SentPages::present_area(page, area);
    const auto& segment = static_cast<const Segment&>(*page.memory());
    touching(page);
    // The server reads the memory, not the page. It answers each put with a
    // completion event once it has read the pixels; the event's number tells
    // that every earlier request is done.
    lent_.lend(page, [&] {
        XShmPutImage(display_, window_, static_cast<GC>(gc_), segment.image(), area.x, area.y, area.x, area.y,
                     unsigned(area.width), unsigned(area.height), True);
        return std::uint64_t(NextRequest(display_) - 1);
    });
    XFlush(display_);
}

}  // namespace graphics
