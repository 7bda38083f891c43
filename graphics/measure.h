// The kit's measuring mode and its logs, for benchmarks, tests of the
// running program and a user who wonders why a picture does not appear. They
// are off unless the settings ask for them (GRAPHICS_MEASURE_LOG,
// GRAPHICS_MEASURE_FRAMES, GRAPHICS_KEY_LOG and GRAPHICS_PICTURE_LOG in the
// table of graphics/settings.cpp, which says what each line holds); the
// measuring log then costs one clock reading per event.
#pragma once

#include <string_view>

#include "settings.h"

namespace graphics::measure {

// Starts measuring as the settings, already checked, ask; the logs they
// opened are the measuring mode's from here on.
void start(settings::Measuring measuring);

// A page was put on screen. Ends the process when it was the last one asked for.
void shown();

// delay started.
void pause();

// kbhit was called.
void polled();

// getch handed out `code`.
void taken(int code);

// readimagefile drew nothing of the file `name` (as the program gave it, null
// included), for the reason `why`.
void not_drawn(const char* name, std::string_view why);

}  // namespace graphics::measure
