// The kit's measuring mode, for benchmarks and tests of the running program:
// it is off unless the settings ask for it (graphics/settings.h), and then
// costs one clock reading per event.
//
//   GRAPHICS_MEASURE_LOG=path   the kit writes one line per event into the file:
//                               "shown T C" each time a page is put on screen
//                               and "pause T" each time a delay of 1 ms or
//                               more starts, where T is
//                               the monotonic clock (CLOCK_MONOTONIC) and C the
//                               process's CPU time (user and system), both in
//                               nanoseconds. Lines are kept in memory and
//                               written when the process ends.
//   GRAPHICS_MEASURE_FRAMES=N   the process ends, as if the window were closed
//                               (exit status 0), right after the page shown as
//                               number N; the black page at opening is number 0.
//   GRAPHICS_KEY_LOG=path       every code getch hands out is written to the
//                               file at once as a line "P C": P the number of
//                               kbhit calls made so far, C the code. A program
//                               that polls once per frame thus logs the frame
//                               each code was read in.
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

}  // namespace graphics::measure
