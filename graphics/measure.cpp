// The measuring mode: events are stamped into a buffer of fixed size, written
// out when it fills and when the process ends, so that measuring adds no
// system call to a frame.
#include "measure.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace graphics::measure {
namespace {

enum class Kind : std::uint8_t { Shown, Pause };

struct Event {
    Kind kind;
    std::int64_t time;
    std::int64_t cpu;
};

std::int64_t read_clock(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Log {
    std::FILE* file = nullptr;
    long last_frame = -1;  // -1: no limit
    long shown = -1;
    static constexpr int kCapacity = 1024;
    Event events[kCapacity];
    int count = 0;

    void write_out() {
        for (int i = 0; i < count; ++i) {
            const Event& e = events[i];
            if (e.kind == Kind::Shown)
                std::fprintf(file, "shown %lld %lld\n", (long long)e.time, (long long)e.cpu);
            else
                std::fprintf(file, "pause %lld\n", (long long)e.time);
        }
        count = 0;
        std::fflush(file);
    }

    void add(Kind kind) {
        if (count == kCapacity) write_out();
        events[count++] = {kind, read_clock(CLOCK_MONOTONIC),
                           kind == Kind::Shown ? read_clock(CLOCK_PROCESS_CPUTIME_ID) : 0};
    }
};

// Never torn down: events of exit handlers that run later may still come.
Log* log_state = nullptr;

void write_at_exit() {
    if (log_state && log_state->file) log_state->write_out();
}

// Reads the settings at the first event.
Log* state() {
    static bool started = false;
    if (started) return log_state;
    started = true;
    const char* path = std::getenv("GRAPHICS_MEASURE_LOG");
    const char* frames = std::getenv("GRAPHICS_MEASURE_FRAMES");
    if ((path == nullptr || *path == '\0') && (frames == nullptr || *frames == '\0')) return nullptr;
    log_state = new Log;
    if (frames && *frames) {
        char* end = nullptr;
        const long n = std::strtol(frames, &end, 10);
        if (*end == '\0' && n >= 0) log_state->last_frame = n;
    }
    if (path && *path) {
        log_state->file = std::fopen(path, "w");
        if (log_state->file == nullptr)
            std::fprintf(stderr, "graphics: cannot write the measuring log %s; not measuring\n", path);
        else
            std::atexit(write_at_exit);
    }
    return log_state;
}

}  // namespace

void shown() {
    Log* log = state();
    if (log == nullptr) return;
    if (log->file) log->add(Kind::Shown);
    if (++log->shown == log->last_frame) std::exit(0);
}

void pause() {
    Log* log = state();
    if (log && log->file) log->add(Kind::Pause);
}

}  // namespace graphics::measure
