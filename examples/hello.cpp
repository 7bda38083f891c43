// A frame loop: a picture captured into an image block, then driven across
// the window on two alternating pages until a key is pressed.
#include <cstdlib>

#include "graphics.h"

int main() {
    initwindow(400, 400, "Hello");
    readimagefile("photo.jpg", 0, 0, 99, 99);         // the picture onto page 0,
    void* block = std::malloc(imagesize(0, 0, 99, 99));
    getimage(0, 0, 99, 99, block);                    // and into an image block
    for (int x = 0; !kbhit(); x = (x + 3) % 300) {    // a frame, until a key
        cleardevice();                                // the active page, drawn afresh
        putimage(x, 150, block, COPY_PUT);
        swapbuffers();                                // show it; draw on the other page
        delay(10);
    }
    return 0;
}
