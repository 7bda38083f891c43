// The smallest program of graphics.h, as its manual gives it: a window, a
// picture file drawn over it, and Esc to end.
#include "graphics.h"
int main() {
    initwindow(400, 400, "Hello", 0, 0, false, true);
    readimagefile("photo.jpg", 0, 0, 399, 399);   // onto the active page 0
    while (getch() != 27) {}                      // until Esc
    return 0;
}
