// The kit's measuring mode, for benchmarks of the running program: it is off
// unless the environment asks for it, and then costs one clock reading per
// event.
//
//   GRAPHICS_MEASURE_LOG=path   the kit writes one line per event into the file:
//                               "shown T C" each time a page is put on screen
//                               and "pause T" each time delay starts, where T is
//                               the monotonic clock (CLOCK_MONOTONIC) and C the
//                               process's CPU time (user and system), both in
//                               nanoseconds. Lines are kept in memory and
//                               written when the process ends.
//   GRAPHICS_MEASURE_FRAMES=N   the process ends, as if the window were closed
//                               (exit status 0), right after the page shown as
//                               number N; the black page at opening is number 0.
//
// The settings are read at the first event.
#pragma once

namespace graphics::measure {

// A page was put on screen. Ends the process when it was the last one asked for.
void shown();

// delay started.
void pause();

}  // namespace graphics::measure
