// The kit's settings, all read from the environment when the window opens,
// and all checked by one rule: a value the kit cannot use stops the window
// from opening, with one line naming the setting, its value and why. A
// setting that is not there, or is empty, is not set.
//
//   GRAPHICS_WINDOW=sdl|headless    the window: the real one (the default) or
//                                   none (graphics/window/headless/); the
//                                   names are those of graphics/window/backends.cpp
//
// The measuring mode (graphics/measure.h), with either window:
//
//   GRAPHICS_MEASURE_LOG=path       a line per shown page ("shown T C") and per
//                                   pause ("pause T"), written into the file
//   GRAPHICS_MEASURE_FRAMES=N       the process ends as if the window were
//                                   closed (status 0) right after the page
//                                   shown as number N; the black page at
//                                   opening is number 0
//   GRAPHICS_KEY_LOG=path           a line "P C" per code getch hands out
//
// The headless window's, read only when it is the window chosen:
//
//   GRAPHICS_HEADLESS_FRAMES=path   every shown page is appended to the file
//                                   (or FIFO, or /dev/fd/N) as a 32-bit width,
//                                   a 32-bit height and width × height
//                                   0x00RRGGBB values, native byte order
//   GRAPHICS_HEADLESS_PNG=folder    every shown page is saved as
//                                   folder/frame-NNNNN.png; the folder must
//                                   be there and writable
//   GRAPHICS_HEADLESS_KEYS=F:C,...  key code C (0 to 255) is typed right after
//                                   shown frame F; F:C*N types it N times over;
//                                   at most 16777216 codes in all
//   GRAPHICS_HEADLESS_CLOSE=F       the window is closed right after frame F
//
// Frame numbers and counts are written in decimal digits alone. Files named
// are opened for writing (and emptied) when the window opens, after every
// other setting has been checked.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace graphics::settings {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct ScriptedKey {
    long frame;
    int code;
    long times;
};

// At most this many codes in a whole key script, so that a script cannot make
// the window take unbounded time or memory; well past the key queue's bound.
inline constexpr long kMaxScriptedCodes = 1L << 24;

struct Measuring {
    File log;                   // GRAPHICS_MEASURE_LOG
    std::optional<long> frames; // GRAPHICS_MEASURE_FRAMES
    File key_log;               // GRAPHICS_KEY_LOG
};

struct Headless {
    File frames;                     // GRAPHICS_HEADLESS_FRAMES
    std::string png_folder;          // GRAPHICS_HEADLESS_PNG
    std::vector<ScriptedKey> keys;   // GRAPHICS_HEADLESS_KEYS
    std::optional<long> close_after; // GRAPHICS_HEADLESS_CLOSE
};

struct Settings {
    std::string window;     // GRAPHICS_WINDOW: a backend's name, or empty for the default
    bool headless = false;  // the window is the headless one
    Measuring measuring;
    Headless headless_window;  // set only when headless
};

// Reads and checks every setting, and opens the files they name. Nothing,
// with "GRAPHICS_NAME=value: why" in `error`, for the first one with a value
// the kit cannot use. Files are opened only once every other setting has
// passed.
std::optional<Settings> read(std::string& error);

}  // namespace graphics::settings
