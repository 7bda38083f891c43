// The floor under the animation's frame period: a loop that only pauses 10 ms
// per frame, stamped in the kit's measuring log format (graphics/measure.h) so
// that bench/frame_run reads it like the program. With --copy it also copies a
// 400 × 400 page right after each pause, timed as the "compose" of a frame:
// the reference for composing a frame when caches have gone cold in the pause.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::int64_t read_clock(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    const bool copy = argc > 1 && std::strcmp(argv[1], "--copy") == 0;
    const char* path = std::getenv("GRAPHICS_MEASURE_LOG");
    const char* frames_text = std::getenv("GRAPHICS_MEASURE_FRAMES");
    const long frames = frames_text ? std::atol(frames_text) : 100;
    struct Event {
        bool shown;
        std::int64_t time, cpu;
    };
    std::vector<Event> events;
    events.reserve(std::size_t(frames) * 2 + 2);
    std::vector<std::uint32_t> page(400 * 400), block(400 * 400, 0x123456);
    for (long f = 0; f <= frames; ++f) {
        events.push_back({true, read_clock(CLOCK_MONOTONIC), read_clock(CLOCK_PROCESS_CPUTIME_ID)});
        if (copy) {
            std::memcpy(page.data(), block.data(), page.size() * sizeof page[0]);
            asm volatile("" ::"r"(page.data()) : "memory");
        }
        events.push_back({false, read_clock(CLOCK_MONOTONIC), 0});
        const timespec pause{0, 10'000'000};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
    }
    if (path) {
        std::FILE* out = std::fopen(path, "w");
        if (!out) return 1;
        for (const Event& e : events) {
            if (e.shown) std::fprintf(out, "shown %lld %lld\n", (long long)e.time, (long long)e.cpu);
            else std::fprintf(out, "pause %lld\n", (long long)e.time);
        }
        std::fclose(out);
    }
    return 0;
}
