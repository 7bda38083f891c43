// What the real window adds when SDL talks to an X server: a lost connection
// ends the process with one line of its own instead of Xlib's.
#pragma once

namespace graphics {

// Makes the loss of the X connection (the server went away, the network
// dropped) write "graphics: the display was lost: ..." on standard error and
// end the process with status 1 at once, without tearing anything down: the
// window and the connection are gone already, and any call into them would
// only fail again. Does nothing where the kit was built without Xlib.
void end_on_lost_x_display();

}  // namespace graphics
