// A block bouncing off the edges of the window, drawn without flicker: each
// frame is drawn on the page the window does not show, which is then shown.
// Any key ends it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics.h"

int main() {
    const int width = 320, height = 200, side = 24;
    initwindow(width, height, "Bounce");

    // The kit draws no shapes: the block is an image block filled by getimage
    // from the black page, whose pixels (after its 16-byte header) are then
    // painted orange.
    const unsigned int size = imagesize(0, 0, side - 1, side - 1);
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size));
    if (block == nullptr) return 1;
    getimage(0, 0, side - 1, side - 1, block);
    const std::uint32_t orange = 0xFF8000;
    for (unsigned int at = 16; at < size; at += sizeof orange) std::memcpy(block + at, &orange, sizeof orange);

    int x = 0, y = 0, dx = 3, dy = 2, page = 1;
    while (!kbhit()) {
        setactivepage(page);
        cleardevice();
        putimage(x, y, block, COPY_PUT);
        setvisualpage(page);
        page = 1 - page;
        if (x + dx < 0 || x + dx > width - side) dx = -dx;
        if (y + dy < 0 || y + dy > height - side) dy = -dy;
        x += dx;
        y += dy;
        delay(20);
    }
    getch();
    std::free(block);
    return 0;
}
