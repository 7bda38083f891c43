// A program for the real-window tests: shows page 1 with a white square, then
// page 0 again, black, pausing before each as the animation does; writes
// "shown" on standard error once page 0 is back, and waits to be ended.
// With PAGE_FLIPS=clear it clears page 1 while page 1 is shown instead, and
// writes "cleared" once the pause after the clear has begun. With
// PAGE_FLIPS_TITLE, that is its window's title. It takes the settings of
// tests/support/shm_faults.c, such as SHM_MINOR_VERSION.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics.h"

int main() {
    const char* title = std::getenv("PAGE_FLIPS_TITLE");
    initwindow(400, 400, title != nullptr ? title : "Windows Graphics", 0, 0, false, true);
    const unsigned int size = imagesize(100, 100, 109, 109);
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    getimage(100, 100, 109, 109, block);  // the kit's header, black pixels
    std::memset(block + 16, 0xFF, size - 16);
    for (unsigned int i = 16; i < size; i += 4) block[i + 3] = 0;  // 0x00FFFFFF

    setactivepage(1);
    putimage(100, 100, block, COPY_PUT);
    delay(50);
    swapbuffers();  // page 1 shown, page 0 active
    delay(50);
    if (const char* mode = std::getenv("PAGE_FLIPS"); mode && std::strcmp(mode, "clear") == 0) {
        setactivepage(1);
        cleardevice();  // on the shown page: on screen by the next pause
        delay(50);
        std::fprintf(stderr, "cleared\n");
        for (;;) delay(100);
    }
    swapbuffers();  // page 0 shown again: black everywhere
    std::fprintf(stderr, "shown\n");
    for (;;) delay(100);
}
