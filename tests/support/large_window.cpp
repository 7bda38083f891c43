// A program for the real-window tests: opens a window whose drawing area is
// the largest the kit allows, 8192 × 8192, larger than any screen the tests
// run on, writes "opened" on standard error, and waits to be ended (a close
// ends it with status 0).
#include <cstdio>

#include "graphics.h"

int main() {
    initwindow(8192, 8192, "Windows Graphics", 0, 0, false, true);
    std::fprintf(stderr, "opened\n");
    std::fflush(stderr);
    for (;;) delay(100);
}
