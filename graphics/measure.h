// The kit's measuring mode and its logs, for benchmarks and tests of the
// running program. They are off unless the settings ask for them
// (GRAPHICS_MEASURE_LOG, GRAPHICS_MEASURE_FRAMES and GRAPHICS_KEY_LOG in the
// table of graphics/settings.cpp, which says what each line holds); the
// measuring log then costs one clock reading per event. The picture log is
// the picture module's (graphics/picture/picture_log.h).
#pragma once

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

// The process is about to end at once, without its exit handlers (the
// display was lost): what the measuring log holds is written now. Only
// writes to the log's file, so that it may be called from deep inside a
// window system's library.
void ending_at_once();

}  // namespace graphics::measure
