// What the runner of the tests' processes does alike on every system: waiting
// for the end within a time limit while the captured streams are read, and
// waiting for a pipe. Starting, reading and ending a process are each
// system's own: process_posix.cpp, process_windows.cpp.
#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>

#include "processes.h"
#include "process_internal.h"
#include "tests_emulator.h"

namespace support {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(Clock::duration limit) {
    const Clock::time_point now = Clock::now();
    return limit >= Clock::time_point::max() - now ? Clock::time_point::max() : now + limit;
}

std::chrono::milliseconds left_until(Clock::time_point deadline, std::chrono::milliseconds most) {
    const Clock::time_point now = Clock::now();
    if (deadline <= now) return std::chrono::milliseconds(0);
    if (deadline - now >= most) return most;
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
}

namespace {

// The start of an ELF file's header that names the machine its code is for:
// its magic, class, byte order, version and ABI, and after those its
// e_machine; empty for a file that is not an ELF program.
std::string elf_machine(const std::string& path) {
    std::array<char, 20> header{};
    std::ifstream file(path, std::ios::binary);
    if (!file.read(header.data(), header.size()) || std::string(header.data(), 4) != "\x7f" "ELF") return "";
    return std::string(header.data(), 8) + std::string(header.data() + 18, 2);
}

}  // namespace

std::vector<std::string> emulated(std::vector<std::string> argv) {
    static const std::vector<std::string> emulator = TESTS_EMULATOR;
    if (emulator.empty() || argv.empty() || argv[0].find('/') == std::string::npos) return argv;
    static const std::string own_machine = elf_machine(this_program());
    if (own_machine.empty() || elf_machine(argv[0]) != own_machine) return argv;
    argv.insert(argv.begin(), emulator.begin(), emulator.end());
    return argv;
}

std::string describe(const Ending& e) {
    if (!e.ended) return "did not end in time";
    if (e.signal != 0) return "was ended by signal " + std::to_string(e.signal);
    return "ended with status " + std::to_string(e.status);
}

bool Process::running() {
    read_captured(std::chrono::milliseconds(0));
    return !reap(false);
}

Ending Process::wait(Clock::duration limit) {
    const Clock::time_point deadline = deadline_after(limit);
    bool killed = false;
    while (!reap(false)) {
        if (Clock::now() >= deadline) {
            kill();
            reap(true);
            killed = true;
            break;
        }
        // The end is looked for every millisecond, and what comes on the
        // captured streams meanwhile is read.
        read_captured(left_until(deadline, std::chrono::milliseconds(1)));
    }
    // What it wrote before it ended, to the last byte.
    while (std::any_of(std::begin(captured_), std::end(captured_), [](const Captured& c) { return c.fd >= 0; })) {
        const std::size_t before = output().size() + errors().size();
        read_captured(std::chrono::milliseconds(0));
        if (output().size() + errors().size() == before) break;
    }
    if (killed) ending_.ended = false;
    return ending_;
}

int Process::pipe(int fd) const {
    const auto found = pipes_.find(fd);
    if (found == pipes_.end()) throw std::invalid_argument("no pipe on descriptor " + std::to_string(fd));
    return found->second;
}

bool Process::await(int fd, Clock::time_point deadline) {
    const int end = pipe(fd);
    while (Clock::now() < deadline)
        if (read_captured(left_until(deadline, std::chrono::hours(1)), end)) return true;
    return false;
}

std::string read_to_end(Process& process, int fd, Clock::time_point deadline) {
    std::string text;
    char buffer[4096];
    while (process.await(fd, deadline)) {
        const std::size_t got = process.read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        text.append(buffer, got);
    }
    return text;
}

Finished run(const Command& command, Clock::duration limit) {
    Process process(command);
    Finished finished;
    finished.ending = process.wait(limit);
    finished.output = process.output();
    finished.errors = process.errors();
    return finished;
}

}  // namespace support
