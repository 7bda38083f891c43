// What the real window adds when SDL talks to an X server: errors on the
// connection are the kit's to report, not Xlib's, whose default is to print
// several lines and end the process.
#pragma once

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

}  // namespace graphics
