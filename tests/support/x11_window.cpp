// Xlib helpers of the real-window tests.
#include "x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>

namespace support {

// Finds a program's window by title and process, and asks it to close as a window manager would.
// find_window() walks the window tree, using the two property readers to check each window; the
// window it answers can then go to takes_part_in_delete() and send_close(). Property data and
// lists come from Xlib and are released here with XFree. A property that is absent or of another
// format reads as an empty text or no process id.
std::string text_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 4096 bytes are read and a longer text is cut. Any
    // type is accepted, as titles may be STRING or UTF8_STRING.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success)
        return {};
    std::string text;
    if (data != nullptr && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return text;
}

std::optional<long> window_pid(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<long> pid;
    // Xlib hands over format 32 items as longs, even where a long has 64 bits, so the value must
    // be read as one.
    if (data != nullptr && format == 32 && count == 1) pid = *reinterpret_cast<const long*>(data);
    if (data != nullptr) XFree(data);
    return pid;
}

Window find_window(Display* display, Window parent, const std::string& title, std::optional<pid_t> pid) {
    Window root = None, up = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return None;
    Window found = None;
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    for (unsigned int i = 0; i < count && found == None; ++i) {
        const Window w = children[i];
        XWindowAttributes attributes;
        const bool viewable = XGetWindowAttributes(display, w, &attributes) != 0 && attributes.map_state == IsViewable;
        // Either title property will do, since a program may set just one of them.
        const bool titled = text_property(display, w, XA_WM_NAME) == title || text_property(display, w, net_wm_name) == title;
        // A window left by an earlier program may linger for a moment.
        const auto owner = window_pid(display, w);
        // With a pid asked for, a window that states none does not match. Otherwise the search
        // goes down into the children, as a window manager may have wrapped the window in a frame
        // of its own.
        if (viewable && titled && (!pid || owner == *pid)) found = w;
        else found = find_window(display, w, title, pid);
    }
    if (children != nullptr) XFree(children);
    return found;
}

bool takes_part_in_delete(Display* display, Window window) {
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom* listed = nullptr;
    int count = 0;
    bool takes_part = false;
    // On failure no list was handed over, so there is nothing to free.
    if (XGetWMProtocols(display, window, &listed, &count) != 0) {
        for (int i = 0; i < count; ++i) takes_part = takes_part || listed[i] == delete_window;
        XFree(listed);
    }
    return takes_part;
}

void send_close(Display* display, Window window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Sends out the queued request and waits until the server has handled it; without this it
    // could sit in Xlib's buffer.
    XSync(display, False);
}

}  // namespace support
