// Writes a photo-like JPEG of the given size, for measuring the program with
// a large background:  make_photo FILE WIDTH HEIGHT
#include <cstdio>
#include <cstdlib>

#include "photo.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_photo FILE WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (width < 1 || height < 1 || !bench::write_photo_jpeg(argv[1], width, height)) {
        std::fprintf(stderr, "make_photo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
