// Makes an animated GIF, looping forever, of the frames the headless window
// streams (GRAPHICS_HEADLESS_FRAMES: per frame a 32-bit width, a 32-bit height
// and width × height 0x00RRGGBB values, native byte order), read from standard
// input to its end.
//
//   frames_to_gif [--from F] [--every N] [--delay CS] OUT.gif
//
// Frames before number F (the first is 0) are skipped; of the others, the
// first and every Nth after it are kept, each shown for CS hundredths of a
// second (defaults 0, 1 and 2; browsers show delays below 2 as 10). The
// colour table is made from the first frame kept (pictures::GifAnimation, in
// picture_write.h). Ends with status 1, after one line on standard error,
// where the stream breaks off inside a frame or names a size no window has.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "picture_write.h"
#include "window/headless/frame_stream.h"

namespace {

namespace frame_stream = graphics::frame_stream;

int usage() {
    std::fprintf(stderr, "usage: frames_to_gif [--from F] [--every N] [--delay CS] OUT.gif < frames\n");
    return 2;
}

bool number(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    long from = 0, every = 1, delay = 2;
    int i = 1;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string option = argv[i];
        long* value = option == "--from" ? &from : option == "--every" ? &every : option == "--delay" ? &delay : nullptr;
        if (value == nullptr || !number(argv[i + 1], value == &from ? 0 : 1, value == &delay ? 65535 : LONG_MAX, *value))
            return usage();
    }
    if (i + 1 != argc) return usage();
    const char* out = argv[i];

    try {
        pictures::GifAnimation animation;
        pictures::Image frame;
        long number = 0, kept = 0;
        frame_stream::Read read;
        for (; (read = frame_stream::read(stdin, frame)) == frame_stream::Read::Frame; ++number) {
            if (number < from || (number - from) % every != 0) continue;
            animation.add(frame, int(delay));
            ++kept;
        }
        if (read == frame_stream::Read::Broken) {
            std::fprintf(stderr, "frames_to_gif: the stream breaks off in frame %ld\n", number);
            return 1;
        }
        if (kept == 0) {
            std::fprintf(stderr, "frames_to_gif: no frame to keep among the %ld read\n", number);
            return 1;
        }
        if (!pictures::write_file(out, animation.encode())) {
            std::fprintf(stderr, "frames_to_gif: cannot write %s\n", out);
            return 1;
        }
        std::printf("%s: %ld frames of %d x %d\n", out, kept, frame.width, frame.height);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frames_to_gif: %s\n", e.what());
        return 1;
    }
    return 0;
}
