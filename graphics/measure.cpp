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

// What start read from the environment; nothing when no setting asks for
// measuring.
Log* log_state = nullptr;

void write_at_exit() {
    if (log_state && log_state->file) log_state->write_out();
}

struct KeyLog {
    std::FILE* file = nullptr;
    unsigned long polls = 0;
};
KeyLog key_log;

std::FILE* open_log(const char* setting, const char* what, std::string& error) {
    const char* path = std::getenv(setting);
    if (path == nullptr || *path == '\0') return nullptr;
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) error = std::string("cannot write the ") + what + " to " + path;
    return file;
}

}  // namespace

bool start(std::string& error) {
    key_log.file = open_log("GRAPHICS_KEY_LOG", "key log", error);
    if (!error.empty()) return false;
    std::FILE* file = open_log("GRAPHICS_MEASURE_LOG", "measuring log", error);
    if (!error.empty()) return false;
    const char* frames = std::getenv("GRAPHICS_MEASURE_FRAMES");
    if (file == nullptr && (frames == nullptr || *frames == '\0')) return true;
    // Never torn down: events of exit handlers that run later may still come.
    log_state = new Log;
    log_state->file = file;
    if (file) std::atexit(write_at_exit);
    if (frames && *frames) {
        char* end = nullptr;
        const long n = std::strtol(frames, &end, 10);
        if (*end == '\0' && n >= 0) log_state->last_frame = n;
    }
    return true;
}

void shown() {
    Log* log = log_state;
    if (log == nullptr) return;
    if (log->file) log->add(Kind::Shown);
    if (++log->shown == log->last_frame) std::exit(0);
}

void pause() {
    if (log_state && log_state->file) log_state->add(Kind::Pause);
}

void polled() { ++key_log.polls; }

void taken(int code) {
    if (key_log.file == nullptr) return;
    std::fprintf(key_log.file, "%lu %d\n", key_log.polls, code);
    std::fflush(key_log.file);
}

}  // namespace graphics::measure
