// A program that asks for a drawing area of 8192 x 8192 pixels: four pages
// of 256 MiB each, beyond the memory a program may have where it is bounded
// (tests/CMakeLists.txt links it so on the web).
#include "graphics.h"

int main()
{
    initwindow(8192, 8192, "too large");
    return 0;
}
