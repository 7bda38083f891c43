// Finding the program's window on an X server and closing it as a window
// manager does; shared by the real-window tests and the close measurements.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <sys/types.h>

namespace support {

// An 8-bit text property of a window, empty when it has none.
std::string text_property(Display* display, Window window, Atom property);

// The process id a window was made by (_NET_WM_PID), or nothing.
std::optional<long> window_pid(Display* display, Window window);

// The viewable window titled `title` (WM_NAME or _NET_WM_NAME), searched from
// `parent` down; with a pid, only a window that names that process as its
// maker (_NET_WM_PID), so that a window of the same title left by another
// program, or naming no process, is passed over. None when there is no such
// window.
Window find_window(Display* display, Window parent, const std::string& title, std::optional<pid_t> pid);

// Whether the window lists WM_DELETE_WINDOW in its WM_PROTOCOLS, as a window
// must for a window manager to ask it to close.
bool takes_part_in_delete(Display* display, Window window);

// What a window manager does when the user clicks the close button: a
// WM_DELETE_WINDOW client message to the window, flushed to the server.
void send_close(Display* display, Window window);

}  // namespace support
