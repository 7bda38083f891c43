// The kit's settings: every GRAPHICS_ setting, read from the environment
// when the window opens, by this module alone. The one table of them, with
// what each takes and does, is kTable in graphics/settings.cpp (table()
// below answers it). Every setting is checked by one rule: a value the kit
// cannot use stops the window from opening, with one line naming the
// setting, its value and why; so does a GRAPHICS_ name that is no setting (a
// misspelt one would otherwise go unnoticed), with the setting nearest to it.
// A setting that is not there, or is empty, is not set. The headless
// window's settings are read only when it is the window chosen. A file a
// setting names is checked when the settings are read (that it can be
// written, and that no other setting names it too), and opened for writing
// (and emptied) by open_files only once the window is open.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "output.h"

namespace graphics::settings {

// A file a setting names (graphics/output.h), shared by the settings, which
// open it, and what writes into it.
using File = std::shared_ptr<Output>;

struct ScriptedKey {
    long frame;
    int code;
    long times;
};

// The measuring mode's settings and its logs (graphics/measure.h).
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

// A file named, and which file it is: the same identity for two names of
// one file (os::FileToWrite).
struct Named {
    File file;
    std::string identity;
};

struct Settings {
    std::string window;     // GRAPHICS_WINDOW: a backend's name, or empty for the default
    bool headless = false;  // the window is the headless one
    std::optional<int> scale;  // GRAPHICS_SCALE, in hundredths: the real window's scale, the screen's in its place
    Measuring measuring;
    File picture_log;  // GRAPHICS_PICTURE_LOG (graphics/picture/picture_log.h)
    Headless headless_window;  // set only when headless
    std::vector<Named> files;  // every file named, in the order open_files opens them
};

// Whether GRAPHICS_WINDOW may name the window `name`; why not in `why`. The
// windows are the kit's (graphics::known_window), not the settings'.
using WindowCheck = bool (*)(const std::string& name, std::string& why);

// Reads and checks every setting; opens no file. Nothing, with
// "GRAPHICS_NAME=value: why" in `error`, for a GRAPHICS_ name in the
// environment that is no setting, or else for the first setting with a value
// the kit cannot use: among them a file that cannot be written, or one that
// a setting read before names too (a device, such as /dev/null or a
// terminal, may be named by several).
std::optional<Settings> read(WindowCheck known_window, std::string& error);

// Opens every file the settings name, emptied, in the table's order: once
// the window is open, so that a window that does not open leaves them as
// they were. False, with "GRAPHICS_NAME=value: why" in `error`, where one
// cannot be opened after all.
bool open_files(Settings& settings, std::string& error);

// A row of the table of settings.
struct Setting {
    const char* name;
    const char* value;    // how its value is written
    const char* meaning;  // what it does
    bool headless_only = false;  // read only when the headless window is chosen
    bool opens_file = false;     // names a file to write, checked once every other setting has passed
    // Checks a value that is set and keeps it in the settings; false, with
    // why in `why`, for a value the kit cannot use.
    bool (*take)(const std::string& value, Settings& settings, std::string& why);
};

// The table, in the order the settings are read.
std::span<const Setting> table();

}  // namespace graphics::settings
