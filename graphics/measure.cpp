// The measuring mode: events are stamped into a buffer of fixed size, written
// out when it fills and when the process ends (also at once, without its
// exit handlers), so that measuring adds no system call to a frame.
#include "measure.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "os/os.h"
#include "output.h"

namespace graphics::measure {
namespace {

enum class Kind : std::uint8_t { Shown, Pause };

struct Event {
    Kind kind;
    std::int64_t time;
    std::int64_t cpu;
};

// Whether the process's CPU time can be read: not in a web browser (nor under
// node), where the CPU clock of the process reads 0. The log then gives "-"
// for it, and says so once when measuring starts, rather than give times of 0.
#ifdef __EMSCRIPTEN__
constexpr bool kCpuTimeKnown = false;
#else
constexpr bool kCpuTimeKnown = true;
#endif

// The monotonic clock in nanoseconds: on Linux CLOCK_MONOTONIC, which
// programs that read the log compare with their own readings of it.
std::int64_t monotonic_time() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Log {
    settings::File file;
    long last_frame = -1;  // -1: no limit
    long shown = -1;
    static constexpr int kCapacity = 1024;
    Event events[kCapacity];
    int count = 0;

    void write_out() {
        std::FILE* out = file->stream();
        for (int i = 0; out != nullptr && i < count; ++i) {
            const Event& e = events[i];
            if (e.kind == Kind::Shown && !kCpuTimeKnown)
                std::fprintf(out, "shown %lld -\n", (long long)e.time);
            else if (e.kind == Kind::Shown)
                std::fprintf(out, "shown %lld %lld\n", (long long)e.time, (long long)e.cpu);
            else
                std::fprintf(out, "pause %lld\n", (long long)e.time);
        }
        count = 0;
        file->flush();
    }

    void add(Kind kind) {
        if (count == kCapacity) write_out();
        events[count++] = {kind, monotonic_time(), kind == Kind::Shown && kCpuTimeKnown ? os::process_cpu_time() : 0};
    }
};

// What start read from the environment; nothing when no setting asks for
// measuring.
Log* log_state = nullptr;

void write_at_exit() {
    if (log_state && log_state->file) log_state->write_out();
}

struct KeyLog {
    settings::File file;
    unsigned long polls = 0;
};
// Never torn down, as the log: exit handlers that run later may still read keys.
KeyLog& key_log = *new KeyLog;

}  // namespace

void start(settings::Measuring measuring) {
    key_log.file = std::move(measuring.key_log);
    if (!measuring.log && !measuring.frames) return;
    // Never torn down: events of exit handlers that run later may still come.
    log_state = new Log;
    log_state->file = std::move(measuring.log);
    if (log_state->file) std::atexit(write_at_exit);
    if (log_state->file && !kCpuTimeKnown)
        std::fprintf(stderr, "graphics: %s: the process's CPU time is not available here; its lines give - in its place\n",
                     setting_and_value(log_state->file->setting(), log_state->file->path()).c_str());
    if (measuring.frames) log_state->last_frame = *measuring.frames;
}

void ending_at_once() { write_at_exit(); }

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
    std::FILE* out = key_log.file ? key_log.file->stream() : nullptr;
    if (out == nullptr) return;
    std::fprintf(out, "%lu %d\n", key_log.polls, code);
    key_log.file->flush();
}

}  // namespace graphics::measure
