// Key echo: writes the code of each key pressed in the window, one a line,
// until Esc.
#include <cstdio>

#include "graphics.h"

int main() {
    initwindow(240, 80, "Keys");
    for (int key; (key = getch()) != 27;) {
        std::printf("%d\n", key);
        std::fflush(stdout);
    }
    return 0;
}
