// Starting the programs the tests run and waiting for them to end: the
// animation, the tools of the picture corpus, X servers, xdotool, and a test
// binary running itself. One runner for all of them: the arguments, changes to
// the environment, the working folder, where each standard stream goes (this
// process's, /dev/null, a file, or read back), pipes on more descriptors, and
// a time limit after which the process is killed.
//
// The same on Windows (process_windows.cpp), where a process inherits no
// descriptor beyond its standard streams: each pipe there is a named pipe
// made for it, which the process opens by name, and there are no signals.
// (Not process.h: on the include path, that name would stand in for the C
// runtime's <process.h>, which MinGW's own headers include.)
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace support {

// How a process ended.
struct Ending {
    bool ended = false;  // false: still running when the time was up, then killed
    int status = -1;     // the exit status, or -1 when a signal ended it
    int signal = 0;      // the signal that ended it, if any
    // Whether it ended by itself with status 0.
    bool succeeded() const { return ended && signal == 0 && status == 0; }
};

// "ended with status 0", "was ended by signal 15", "did not end in time".
std::string describe(const Ending& ending);

// Where a standard stream of the process goes (or, for its input, comes from).
struct Stream {
    enum class Kind { Inherit, Null, File, Capture };
    Kind kind = Kind::Inherit;
    std::string path{};  // Kind::File: the file, made or emptied for output

    static Stream inherit() { return {}; }  // this process's own
    static Stream null() { return {Kind::Null, ""}; }
    static Stream file(std::string path) { return {Kind::File, std::move(path)}; }
    // Output only: read back by the Process as it comes (Process::output, errors).
    static Stream capture() { return {Kind::Capture, ""}; }
};

struct Command {
    // The arguments, the program's name first. The program is `program` when
    // that is set, or else argv[0], looked up in PATH unless it holds a slash
    // (on Windows, as Windows looks for a program, .exe added).
    std::vector<std::string> argv{};
    std::string program{};
    // Changes to this process's environment: a name with a value sets it, a
    // name with an empty value removes it.
    std::map<std::string, std::string> env{};
    std::string folder{};  // the working folder; empty: this process's
    Stream input = Stream::null();
    Stream output = Stream::inherit();
    Stream errors = Stream::inherit();
    // Descriptors of the process, 3 and up, each the writing end of a pipe
    // whose reading end this process reads (Process::pipe). A program that
    // takes a file name opens its pipe N as /dev/fd/N; on Windows, such a
    // value in the arguments or the environment is made the name of the
    // named pipe that stands for descriptor N there.
    std::vector<int> pipes{};
};

// A started process. One that still runs when the object goes is killed
// (SIGKILL; on Windows, TerminateProcess) and waited for.
class Process {
public:
    // Starts the command; throws std::runtime_error when no process can be
    // made. A program that cannot be run ends with status 127, and one whose
    // folder cannot be entered with status 126.
    explicit Process(const Command& command);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    // True while the process runs; once it has ended, wait() tells how. Reads
    // what the process has written on its captured streams so far.
    bool running();

    // Sends a signal, if the process has not been waited for yet. Windows has
    // none to send: the process is ended there with status 128 + signal, as
    // a shell reports a process a signal ended.
    void send(int signal);

    // Waits up to `limit` for the end (duration::max(): with no limit),
    // reading the captured streams meanwhile, and kills the process (SIGKILL)
    // when the time is up.
    Ending wait(std::chrono::steady_clock::duration limit);

    // The reading end of the pipe on descriptor `fd` of the process (on
    // Windows, a C runtime descriptor of the named pipe's end).
    int pipe(int fd) const;

    // Waits until the pipe on descriptor `fd` of the process has something to
    // read or has been closed, reading the captured streams meanwhile; false
    // when the deadline came first.
    bool await(int fd, std::chrono::steady_clock::time_point deadline);

    // Reads up to `size` bytes from the pipe on descriptor `fd` of the
    // process, waiting for some to come; answers how many, and 0 once the
    // pipe has closed (on Windows, also for a pipe never opened by a process
    // that has ended).
    std::size_t read(int fd, void* data, std::size_t size);

    // What the process has written so far on standard output and standard
    // error, where those are captured.
    const std::string& output() const { return captured_[0].text; }
    const std::string& errors() const { return captured_[1].text; }

private:
    struct Captured {
        int fd = -1;
        std::string text;
    };
    // Reads whatever is waiting on the captured streams, waiting at most
    // `timeout` for something to come (with `extra`, also for that descriptor
    // to become readable); true when `extra` is readable.
    bool read_captured(std::chrono::milliseconds timeout, int extra = -1);
    // Answers whether the process has ended (waiting for that with `block`),
    // and then keeps how in ending_.
    bool reap(bool block);
    void kill();        // ends it at once
    void close_ends();  // the reading ends held here

    pid_t pid_ = -1;
    std::intptr_t handle_ = 0;  // Windows: the process's handle, as a number
    Ending ending_;
    bool reaped_ = false;
    Captured captured_[2];  // standard output, standard error
    std::map<int, int> pipes_;  // the process's descriptor: the reading end here
};

struct Finished {
    Ending ending;
    std::string output, errors;  // where captured
};

// What the process writes into its pipe on descriptor `fd` until the pipe
// closes, or the deadline comes.
std::string read_to_end(Process& process, int fd, std::chrono::steady_clock::time_point deadline);

// Runs a command to its end, or kills it after `limit`.
// Without a limit, it waits as long as the process runs.
Finished run(const Command& command,
             std::chrono::steady_clock::duration limit = std::chrono::steady_clock::duration::max());

// The file of this process's own program, to run it again.
std::string this_program();

// The command that runs `argv`. In a build for another machine whose tests
// run under an emulator (the build's CMAKE_CROSSCOMPILING_EMULATOR, such as
// qemu-aarch64 for arm64), a program named by its path that is built for the
// same machine as this one is run under that emulator, which this system
// needs to run it; any other command is left as it is (a program of the
// system, one already under the emulator or another runner).
std::vector<std::string> emulated(std::vector<std::string> argv);

// Sets a variable of this process's environment, which the kit reads and the
// processes started here inherit, or removes it. (On Windows a variable set
// to nothing is removed: an empty value is not set, to the kit too.)
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

}  // namespace support
