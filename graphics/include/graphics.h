// graphics.h - a small page-flipping graphics kit: one window, off-screen pages,
// image blocks with bitwise combine modes, pictures read from files, a key queue.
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
// GRAPHICS_PICTURE_LOG=path: the kit then writes one line into that file per
// picture that did not draw, the file name as the program gave it and why
// ("photo.jpg: cut short").
//   JPEG: baseline and progressive, any subsampling, grey, restart markers,
// and printing inks (CMYK and YCCK), decoded as libjpeg-turbo decodes them,
// with no colour management (colour profiles are ignored). Inks become
// colours by R = C × K / 255 (and so on, rounded) on the values as stored
// inverted by Adobe's applications, which mark their files so; unmarked
// files store plain ink values and are inverted first. libjpeg's warnings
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
// Limits. A window's drawing area is 1 to 8192 pixels on each side. A picture
// is decoded only when its decoded size is at most 16384 pixels on each side
// and 64 megapixels in all, and its file at most 256 MiB; a JPEG counts after
// its reduction while decoding, and before it at most 256 megapixels (a
// frame header may claim 65535 × 65535: such a file is refused before
// anything is allocated). A progressive JPEG is held whole as coefficients
// while it decodes: libjpeg may take at most 320 MiB for it, enough for a
// 50-megapixel photo with full-resolution colour, and it may have at most
// 200 scans (usual encoders write about ten). A PNG's ancillary chunks are
// kept up to 128 of them and 8 MiB each, compressed text included; a GIF's
// screen is bounded like any picture. A 32-bit build, with less address
// space, reads files of at most 64 MiB and gives libjpeg at most 128 MiB
// (graphics/kit_limits.h holds every limit).
// The key queue holds up to 65536 codes (64 KiB); past that, new codes are
// dropped, the codes already waiting are kept, and codes are taken in again
// as soon as there is room.
//
// The window. By default the kit opens a real window: on Windows a native
// Win32 one (GDI), elsewhere SDL2's (GRAPHICS_WINDOW=win32, sdl). With the
// environment setting GRAPHICS_WINDOW=headless it opens none: shown pages can
// be streamed or saved as PNG pictures and keys and closes come from a script,
// for tests and recordings (see graphics/window/headless/). A measuring
// mode, for benchmarks and tests, logs shown pages, pauses and the key codes
// handed out, and can end the process after a number of shown pages (see
// graphics/measure.h). Every setting of the kit is listed, with what it does,
// in one table (kTable in graphics/settings.cpp) and checked by one rule
// when the window opens: a value the kit cannot use (a frame number that is
// not one, a file or folder that cannot be written, a key script that means
// nothing) stops the window from opening, with one line naming the setting
// and its value, such as
// "graphics: cannot open the window: GRAPHICS_MEASURE_FRAMES=abc: not a frame
// number (decimal digits alone)". Where no window can be opened, initwindow
// writes one line to standard error and ends the process with status 1.
// Where the display is lost while the window is open (the X server goes
// away), the kit writes one line, "graphics: the display was lost: ...", and
// ends the process with status 1 at once. The kit installs no signal handlers: Ctrl-C, kill and hang-up end
// the process by their signal, at any moment. On an X server of the same
// machine with 24-bit pixels the pages live in memory the server shares, and
// are put on screen from there: memory files passed to the server, or, on a
// server that takes no file descriptors, SysV segments it is seen to have
// attached (elsewhere, as across IPC namespaces, the pages are sent through
// the connection, and no memory is shared); none of the kit's segments
// outlives the process. Any
// true-colour display shows the pages: 24-bit, 30-bit deep colour and 16-bit,
// each channel at the display's precision (fewer bits keep a channel's top
// bits; more repeat them below). A display whose colours come from a colour
// map (8 bits) is a reason the window cannot be opened. A window made larger
// than its drawing area, by a window manager that ignores the size it asks
// for, is black outside it. For any user but root, libX11 keeps the locale's parsed
// Compose table in $XDG_CACHE_HOME/graphics-kit/compose (~/.cache/... when
// that is not set), unless XCOMPOSECACHE or ~/.compose-cache names a place
// of the user's own.
//
// Errors. No operation reports an error to its caller. Misuse that the kit can
// see (a null block, a page out of range, a rectangle too large for a block,
// memory that getimage did not fill) does nothing; a null block, the mark of a
// failed allocation, is also named once on standard error.

#ifndef GRAPHICS_H
#define GRAPHICS_H

// The only colour the kit names: the background colour that cleardevice uses.
enum colors { BLACK = 0 };

// How putimage combines each block pixel with the page pixel under it.
// XOR, OR, AND and NOT work bit by bit on the colour values; NOT_PUT draws the
// block's colours inverted (0xFFFFFF - value), ignoring the page.
enum putimage_ops { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };

// Opens the window with a width × height drawing area, titled `title`, its outer
// top-left corner at screen position (left, top) where the window system lets a
// program place its windows. Creates the pages (all black), makes page 0 active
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
// none is waiting. Each key press gives exactly one code: a printable key the
// character it types (codes above 127 for Latin-1 letters), Enter 13,
// Backspace 8, Tab 9, Esc 27; Ctrl with a letter its control code (Ctrl-A 1);
// arrows, Home, End, Page Up, Page Down, Insert, Delete and F1 to F12 their
// classic keyboard scan codes (Up 72, Down 80, Left 75, Right 77, Home 71,
// End 79, Page Up 73, Page Down 81, Insert 82, Delete 83, F1 to F10 59 to 68,
// F11 133, F12 134); the keypad's keys the same codes when they type no digit
// (NumLock off: 8 Up, 2 Down, 4 Left, 6 Right, 7 Home, 1 End, 9 Page Up,
// 3 Page Down, 0 Insert, the decimal point Delete) and the digit they type
// with NumLock on; any other key 0; a modifier key alone none. On X11, a
// character typed with a dead key or the Compose key gives one code, the
// character's (dead acute then e 233); the dead key, the Compose key and the
// keys of the sequence give none of their own, and a sequence that makes
// nothing gives nothing; a key that never types a character (Esc, Enter, an
// arrow, ...) ends the sequence and gives its code. Before initwindow,
// returns 0 at once.
extern "C" int getch();

#endif
