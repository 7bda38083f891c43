// graphics.h - a small page-flipping graphics kit: one window, four off-screen
// pages, image blocks with bitwise combine modes, pictures read from files, a
// key queue. Linux (a real window through SDL2, or none), 32-bit Windows and
// web browsers.
// Copyright (c) 2026 The car-animation authors; the zlib licence, whose text
// ends this file.
//
// The smallest program:
//
//     #include "graphics.h"
//     int main() {
//         initwindow(400, 400, "Hello", 0, 0, false, true);
//         readimagefile("photo.jpg", 0, 0, 399, 399);   // onto the active page 0
//         while (getch() != 27) {}                      // until Esc
//         return 0;
//     }
//
// Build it against the installed kit with
//     c++ smallest.cpp $(pkg-config --cflags --libs graphics)
// or, in CMake, find_package(graphics REQUIRED) and
// target_link_libraries(smallest PRIVATE graphics::graphics). A frame loop
// draws each frame on the page the window does not show and then shows it
// (swapbuffers), so that the window never shows a frame half drawn.
//
// Pages. initwindow creates four pages (0 to 3), each the size of the drawing
// area, all black. Drawing goes to the active page; the window shows the visual
// page. Both start as page 0. A page keeps what is drawn on it until it is drawn
// over. Page numbers outside 0 to 3 are ignored: the call changes nothing.
//
// Pixels. A colour value is a 32-bit unsigned integer 0x00RRGGBB: eight bits each
// of red, green and blue, the top eight bits always zero. BLACK is 0x000000 and
// white 0xFFFFFF. Coordinates are pixels from the top-left corner of the drawing
// area, x to the right, y downward.
//
// Rectangles are given as left, top, right, bottom and name two corner pixels;
// both are included, so 0, 0, 400, 400 spans 401 × 401 pixels. Corners may be
// given in either order: the rectangle is the same.
//
// Image blocks. imagesize tells how many bytes a block for a rectangle needs;
// the caller allocates them, at any address (a block needs no alignment);
// getimage fills the block from the active page; putimage draws it back. A
// block's layout is the kit's own: a 16-byte header (a tag, the width, the
// height, a spare word) followed by width × height colour values, row by row
// from the top. Blocks carry their own size, so putimage needs only the block.
//   The kit remembers the address and size of each block getimage filled, and
// putimage reads no other memory: memory getimage did not fill draws nothing,
// however it looks. So do a block of 0 bytes for a rectangle too large for
// one (which getimage leaves alone), bytes of the caller's own making, a copy
// of a block, and a block whose header was changed since getimage filled it;
// its pixels the caller may change. A block is remembered until getimage
// fills memory that overlaps it. What becomes of a block's memory meanwhile
// is the caller's: memory given back (freed) and handed out again at the same
// address is, while its header still says so, the block it was to the kit,
// whatever its size is now; a program puts only memory that getimage filled
// since the program allocated it.
//
// Pictures. readimagefile decodes JPEG, PNG, GIF and BMP files, choosing the
// decoder by the file's content, never by its name, and stretches the whole
// picture over a rectangle of the active page, whatever its aspect. A picture
// is drawn only when its file decodes whole: a file that is missing, is not a
// regular file (a directory, FIFO or device draws nothing, and opening one
// never waits), is of no known format, is cut short or holds data that cannot
// be decoded draws nothing, silently, and the rectangle keeps what it held;
// the caller runs on. To learn why a picture does not appear, set
// GRAPHICS_PICTURE_LOG=path (see Settings below): the kit then writes one line
// into that file per picture that did not draw, the file name as the program
// gave it and why ("photo.jpg: cut short").
//   JPEG: baseline and progressive, any subsampling, grey, restart markers,
// and printing inks (CMYK and YCCK), decoded as libjpeg-turbo decodes them,
// with no colour management (colour profiles are ignored). Inks become
// colours by R = C × K / 255 (and so on, rounded) on the values as stored
// inverted by Adobe's applications (255 is no ink), which mark their files
// so; files without the mark are read the same way, as ImageMagick and
// Pillow read them. libjpeg's warnings
// that it made up for damaged or missing data (premature end of file,
// corrupt entropy-coded data, broken restart markers, impossible
// progression) make the file undecodable; the harmless ones are accepted:
// stray bytes before a marker, which are skipped, an unknown JFIF version or
// Adobe transform code, a broken colour profile.
//   PNG: every colour type and depth, interlaced or not; 16-bit channels are
// rounded to the nearest 8-bit value (0xFFFF to 0xFF); gamma, sRGB and
// colour profile chunks are ignored; a file must reach its end chunk.
//   GIF: the first frame only, on its logical screen; what the frame does
// not cover shows the screen's background colour (black where the file has
// no global colour table), and a screen too small for the frame grows to
// hold it; an index past the end of its colour table is black. The frame
// must be whole; what comes after it is not read.
//   BMP: the kit decodes it itself (1 to 32 bits, run-length coded or not,
// every header kind: OS/2 1.x and 2.x, the short OS/2 2.x form included, and
// Windows' from 40 to 124 bytes): channels expand exactly, so white stays
// white at every depth; a palette index past the palette, and pixels a
// run-length stream skips, are black. A run that reaches past the end of its
// row stops there, and one past the top of the picture draws nothing, as
// files that code whole padded rows need (ImageMagick writes them so); a
// stream that ends before it covers the picture is cut short and draws
// nothing.
//   Transparency is never drawn: alpha channels and PNG transparency are
// dropped, not blended, and a transparent GIF index shows its own colour.
//   Stretching: a picture already the rectangle's size is drawn pixel for
// pixel. Where the rectangle is smaller than the picture, each pixel is the
// average of the picture pixels it covers, weighted by how much of each it
// covers, so fine detail does not break up. Where it is larger, each pixel
// takes the colour of the picture pixel nearest to its centre. A picture of
// at most two colour values (a mask) takes the nearest pixel whatever the
// sizes, so it keeps exactly its two colours; and black, which OR_PUT
// leaves alone, keeps its place in any picture: a pixel whose nearest
// picture pixel is black is black, and no other is. So a picture and its
// mask drawn into rectangles of one size line up pixel for pixel.
//   A JPEG much larger than its rectangle is decoded at the smallest of 1/8,
// 2/8, ... 8/8 of its size that still covers the rectangle, and read from
// its file a little at a time, resampled as its rows come, so that time and
// memory grow with the rectangle rather than the photo.
//
// Keys. getch hands out one code per key press, the same on every window
// system:
//   a key that types a character    the character's code: ASCII, and 128 to
//                                   255 for the Latin-1 letters (é 233);
//                                   a character past Latin-1 0
//   Enter, Backspace, Tab, Esc      13, 8, 9, 27
//   Ctrl with a letter              its control code, Ctrl-A 1 to Ctrl-Z 26
//   Ctrl with another key           its key's character, unshifted: Ctrl-[
//                                   91, Ctrl-@ (Shift-2) 50, Ctrl-_ 45
//   Alt with a key                  the code of the key without Alt: Alt-A
//                                   97, Alt-Space 32 (Alt-F4 closes the
//                                   window on Windows, and gives no code)
//   Up, Down, Left, Right           72, 80, 75, 77
//   Home, End, Page Up, Page Down   71, 79, 73, 81
//   Insert, Delete                  82, 83
//   F1 to F10, F11, F12             59 to 68, 133, 134
//   the keypad, NumLock off         the code of the key printed on it:
//                                   8 Up, 2 Down, 4 Left, 6 Right, 7 Home,
//                                   1 End, 9 Page Up, 3 Page Down, 0 Insert,
//                                   the decimal point Delete, 5 gives 0
//   the keypad, NumLock on          the digit or point it types
//   any other key                   0
//   a modifier key alone            no code (Shift, Ctrl, Alt, the locks)
// The named keys give their code whatever modifier is held: Shift-Up and
// Ctrl-Up give 72, as Up does. Their codes are the classic keyboard scan
// codes and share the code of a character, so a program that reads both
// cannot tell these apart: Up and H are both 72, Down and P 80, Left and K
// 75, Right and M 77, Home and G 71, End and O 79, Page Up and I 73, Page
// Down and Q 81, Insert and R 82, Delete and S 83; F1 to F6 give the codes of
// ; < = > ? @, F7 to F10 those of A to D (F7 and A are both 65). On X11 and
// on Wayland a character typed with a dead key or the Compose key gives one
// code, the character's (dead acute then e 233); the dead key, the Compose key and the
// keys of the sequence give none of their own, and a sequence that makes
// nothing gives nothing; a key that never types a character (Esc, Enter, an
// arrow, ...) ends the sequence and gives its code.
//
// Limits. A window's drawing area is 1 to 8192 pixels on each side. The key
// queue holds up to 65536 codes (64 KiB); past that, new codes are dropped,
// the codes already waiting are kept, and codes are taken in again as soon as
// the queue has space. A picture is decoded only when its decoded size is at most
// 16384 pixels on each side and 64 megapixels in all, and its file at most
// 256 MiB; a JPEG counts after its reduction while decoding, and before it at
// most 256 megapixels (a frame header may claim 65535 × 65535: such a file is
// refused before anything is allocated). A progressive JPEG is held whole as
// coefficients while it decodes: libjpeg may take at most 320 MiB for it,
// enough for a 50-megapixel photo with full-resolution colour, and it may
// have at most 200 scans (usual encoders write about ten). A PNG's ancillary
// chunks are kept up to 128 of them and 8 MiB each, compressed text included;
// a GIF's screen is bounded like any picture. A 32-bit build, with less
// address space, reads picture files of at most 64 MiB and gives libjpeg at
// most 128 MiB, still enough for a 20-megapixel progressive photo with
// full-resolution colour. A headless key script holds at most 16777216 codes.
//
// The window. By default the kit opens a real window: on Windows a native
// Win32 one (GDI), elsewhere SDL2's, on the X server DISPLAY names or, where
// none is named or none answers there, on the Wayland compositor
// WAYLAND_DISPLAY names (SDL_VIDEODRIVER, set, chooses in their place). On
// Wayland the compositor places every window: no client may choose its
// position, so the window opens where the compositor puts it and initwindow's
// left and top have no effect; where the compositor draws no frame round
// windows, SDL draws the window's frame, its title and close button, itself
// (through libdecor and its plugin). With GRAPHICS_WINDOW=headless it opens
// none: shown pages can be streamed or saved as PNG pictures, and keys and
// closes come from a script, for tests and recordings. Built for the web
// (emscripten, docs/web.md) the window is the canvas of the page the program
// runs in, its element with the id "screen": keys come from the page's
// keydown events with the same codes, the page's Close button is the
// window's close, and every pause gives the browser its event loop (the
// program is linked with Asyncify); a program that never pauses still gives
// it to the browser every 25 ms from kbhit, getch and long picture decodes.
// Where no window can be
// opened (no display, a display whose colours come from a colour map, a kit
// built without the window asked for), initwindow writes one line to standard
// error, such as "graphics: cannot open the window: no display: neither
// DISPLAY nor WAYLAND_DISPLAY is set", and ends the process with status 1.
// Where the display is lost while the window is open (the X server or the
// Wayland compositor goes away), the kit writes one line, "graphics: the display was lost: ...", and
// ends the process with status 1 at once. Any true-colour display shows the
// pages (24-bit, 30-bit deep colour, 16-bit), each channel at the display's
// precision; on a 32-bit visual (one with alpha) the window is opaque. On a
// screen that enlarges programs (125 % to 200 %, say) the
// real window shows each page at the screen's scale: on Windows its
// monitor's DPI, on an X server the whole factor the desktop sets for X11
// programs (GDK_SCALE, else Xft.dpi / 96 rounded down); on Wayland the
// compositor enlarges the window as it enlarges any program's. The program's pages,
// blocks and coordinates keep the size it asked for; only the show is
// enlarged, each pixel an exact k × k square at a whole factor k, smoothly
// filtered at a fractional one. A window made larger than its drawing area,
// by a window manager that ignores the size it asks for, is black outside
// it. The kit installs no signal handlers: Ctrl-C, kill and hang-up end the
// process by their signal, at any moment. It ignores SIGPIPE where a broken
// pipe is a loss it reports itself: on an X server (a write into a
// connection the server has closed is the display's loss) and where the
// headless window streams its frames.
//
// Settings. The kit reads these environment settings when the window opens; a
// setting that is empty or not there is not set:
//   GRAPHICS_WINDOW=sdl|headless|win32|web  the window: sdl (SDL2, the default
//       on Linux), win32 (on Windows, its default), web (the page's canvas, the
//       default built for the web) or headless (none)
//   GRAPHICS_SCALE=S  the real window shows each page S times as large (1 to
//       8, at most two decimals, such as 2 or 1.5; 1 turns it off), in place
//       of the screen's scale
//   GRAPHICS_PICTURE_LOG=path  a line "NAME: WHY" per picture readimagefile
//       did not draw, such as "photo.jpg: cut short"
//   GRAPHICS_KEY_LOG=path  a line "P C" per code getch hands out: P the number
//       of kbhit calls so far, C the code
//   GRAPHICS_MEASURE_LOG=path  a line "shown T C" per page shown and "pause T"
//       per delay of 1 ms or more: T the monotonic clock, C the process's CPU
//       time, in nanoseconds (- built for the web, where no CPU time can be
//       read, as a line on standard error says when it starts); kept in
//       memory, written in batches and at the end (also when the display is
//       lost)
//   GRAPHICS_MEASURE_FRAMES=N  the process ends with status 0, as if the
//       window were closed, right after shown page N
//   GRAPHICS_HEADLESS_KEYS=F:C,F:C*N,...  (headless) key code C (0 to 255) is
//       typed right after shown frame F, or N times over with *N; no item is
//       empty (no comma at either end, nor two together)
//   GRAPHICS_HEADLESS_CLOSE=F  (headless) the window is closed right after
//       shown frame F
//   GRAPHICS_HEADLESS_PNG=folder  (headless) each shown page saved as
//       folder/frame-NNNNN.png (NNNNN its frame number, 00000 first)
//   GRAPHICS_HEADLESS_FRAMES=path  (headless) each shown page appended to the
//       file or FIFO as a 32-bit width, a 32-bit height and width × height
//       0x00RRGGBB values, in the machine's byte order
// Frames and shown pages are counted from 0, the black page initwindow
// shows; numbers are decimal digits alone. The headless settings are read
// only with the headless window. For instance
//     GRAPHICS_WINDOW=headless GRAPHICS_HEADLESS_KEYS=10:32,20:27 ./program
// presses Space after frame 10 and Esc after frame 20. A value the kit cannot
// use (a frame number that is not one, a file or folder that cannot be
// written, a key script that means nothing) stops the window from opening,
// with one line naming the setting and its value, such as "graphics: cannot
// open the window: GRAPHICS_MEASURE_FRAMES=abc: not a frame number (decimal
// digits alone)", and the process ends with status 1; so does a misspelt
// setting, a GRAPHICS_ name that is none of these, with a line naming the
// setting nearest it; and so does a file named by two settings (a device,
// such as /dev/null, may be named by several). Files named are opened for
// writing, and emptied, only once the window is open: where it does not
// open, every file is left as it was. A write into one of them that fails
// (a full disk, a PNG picture that cannot be saved) is said in one line,
// such as "graphics: GRAPHICS_KEY_LOG=keys.log: a write failed (No space
// left on device); nothing more is written there", and the program runs on
// without it; a pipe whose reader has gone is not said.
//
// Errors. No operation reports an error to its caller. Misuse that the kit can
// see (a null block, a page out of range, a rectangle too large for a block,
// memory that getimage did not fill) does nothing; a null block, the mark of a
// failed allocation, is also named once on standard error.

#ifndef GRAPHICS_H
#define GRAPHICS_H

#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

// The only colour the kit names: the background colour that cleardevice uses.
enum colors { BLACK = 0 };

// How putimage combines each block pixel with the page pixel under it.
// XOR, OR, AND and NOT work bit by bit on the colour values; NOT_PUT draws the
// block's colours inverted (0xFFFFFF - value), ignoring the page.
enum putimage_ops { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };

// Opens the window with a width × height drawing area, titled `title` (UTF-8;
// bytes that are not are shown as U+FFFD, the replacement character), its outer
// top-left corner at screen position (left, top) where the window system lets a
// program place its windows (X11 and Windows do; Wayland does not). Creates the pages (all black), makes page 0 active
// and visual, and shows it. `dbflag` is accepted and has no effect: paging is
// always in the caller's hands. With `closeflag` true, the user closing the
// window ends the process with status 0 at any moment inside a kit call; with it
// false a close is ignored. Returns the window number, 0. A second call changes
// nothing and returns 0 again. Where the window cannot be opened the process
// ends with status 1 after one line on standard error.
int initwindow(int width, int height, const char* title = "graphics", int left = 0, int top = 0,
               bool dbflag = false, bool closeflag = true);

// Makes `page` the page that later drawing, capturing and decoding act on.
void setactivepage(int page);

// Makes the window show `page` from now on, and repaints it at once.
void setvisualpage(int page);

// Shows the active page and makes the other page of its pair (0 and 1, or 2 and
// 3) the active one: after drawing page 0 the window shows 0 and drawing goes to
// 1, and the other way round. The window is repainted at once.
void swapbuffers();

// Fills the whole active page with BLACK.
void cleardevice();

// Decodes the picture file `filename` (a relative name resolves against the
// current directory) and draws the whole picture stretched to fill the
// rectangle left, top, right, bottom on the active page; what falls outside the
// page is clipped. Shrinking averages, growing repeats the nearest pixel, and
// a two-colour picture such as a mask keeps exactly its two colours, so that a
// picture and its mask drawn into rectangles of one size line up pixel for
// pixel (see Pictures above). A file that cannot be opened or decoded whole
// draws nothing. While a large picture decodes, the window goes on being
// repainted and collecting keys.
void readimagefile(const char* filename, int left, int top, int right, int bottom);

// The number of bytes of an image block for the rectangle left, top, right,
// bottom, header included: 16 + 4 × width × height. Returns 0 for a rectangle
// whose block would not fit in an unsigned int; getimage of such a rectangle
// writes nothing.
unsigned int imagesize(int left, int top, int right, int bottom);

// Copies the rectangle of the active page, with its width and height, into
// `block`, which must hold imagesize(left, top, right, bottom) bytes and may
// lie at any address. Parts of the rectangle outside the page come out BLACK.
// Afterwards the block is independent of the page, and one that putimage
// draws (see Image blocks above). A null block captures nothing.
void getimage(int left, int top, int right, int bottom, void* block);

// Draws `block` with its top-left pixel at (left, top) on the active page, each
// pixel combined with the page's by `op` (a putimage_ops value). Whatever falls
// outside the page is clipped; left and top may be negative. A null block,
// memory that getimage did not fill as a block (see Image blocks above), or
// an unknown op draws nothing, and the memory is not read.
void putimage(int left, int top, const void* block, int op);

// Suspends the caller for at least `ms` milliseconds, meanwhile repainting the
// window whenever asked and collecting keys. For ms <= 0 it does not wait: it
// only puts what was drawn on the visual page on screen and collects the keys
// already typed.
void delay(int ms);

// Non-zero when at least one key code is waiting. Never waits.
//   kbhit and getch have C linkage, as the declarations of the same names in
// Windows' <conio.h> do: a program that includes that header too, before or
// after this one, still calls the kit's kbhit and getch.
extern "C" int kbhit();

// Removes and returns the oldest waiting key code, waiting for a key press if
// none is waiting. Each key press gives exactly one code, by the table under
// Keys above. Before initwindow, returns 0 at once.
extern "C" int getch();

#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

#endif

// The zlib licence
//
// Copyright (c) 2026 The car-animation authors
//
// This software is provided 'as-is', without any express or implied
// warranty. In no event will the authors be held liable for any damages
// arising from the use of this software.
//
// Permission is granted to anyone to use this software for any purpose,
// including commercial applications, and to alter it and redistribute it
// freely, subject to the following restrictions:
//
// 1. The origin of this software must not be misrepresented; you must not
//    claim that you wrote the original software. If you use this software
//    in a product, an acknowledgment in the product documentation would be
//    appreciated but is not required.
// 2. Altered source versions must be plainly marked as such, and must not be
//    misrepresented as being the original software.
// 3. This notice may not be removed or altered from any source distribution.
