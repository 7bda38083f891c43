// The measuring mode: events are stamped into a buffer of fixed size, written
// out when it fills and when the process ends, so that measuring adds no
// system call to a frame.
#include "measure.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "os/os.h"

namespace graphics::measure {
namespace {

enum class Kind : std::uint8_t { Shown, Pause };

struct Event {
    Kind kind;
    std::int64_t time;
    std::int64_t cpu;
};

// The monotonic clock in nanoseconds: on Linux CLOCK_MONOTONIC, which
// programs that read the log compare with their own readings of it.
std::int64_t monotonic_time() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
        events[count++] = {kind, monotonic_time(), kind == Kind::Shown ? os::process_cpu_time() : 0};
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

}  // namespace

void start(settings::Measuring measuring) {
    key_log.file = measuring.key_log.release();
    std::FILE* file = measuring.log.release();
    if (file == nullptr && !measuring.frames) return;
    // Never torn down: events of exit handlers that run later may still come.
    log_state = new Log;
    log_state->file = file;
    if (file) std::atexit(write_at_exit);
    if (measuring.frames) log_state->last_frame = *measuring.frames;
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
