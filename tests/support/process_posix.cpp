// The runner of the tests' processes on POSIX systems: fork, move the
// prepared descriptors into place, exec; then the end is reaped and the
// captured streams are read as they come, through poll.
#include "processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

extern char** environ;

namespace support {

namespace {

// This process's environment as NAME=value items, with `changes` applied.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string item = *e;
        const auto eq = item.find('=');
        if (eq != std::string::npos) env[item.substr(0, eq)] = item.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) env.erase(name);
        else env[name] = value;
    }
    std::vector<std::string> items;
    for (const auto& [name, value] : env) items.push_back(name + "=" + value);
    return items;
}

// Descriptors opened for a process about to be made, closed here once it has
// its copies (or when it could not be made).
class Prepared {
public:
    ~Prepared() {
        for (const auto& [here, there] : moves_) ::close(here);
    }
    // Takes `fd`, to become descriptor `there` of the process. Each is moved
    // above every descriptor the process is given, so that putting one in
    // place cannot overwrite another not yet moved.
    void add(int fd, int there) {
        if (fd < 0) throw std::runtime_error("cannot open a descriptor for a process to be started");
        const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstHigh);
        ::close(fd);
        if (high < 0) throw std::runtime_error("cannot move a descriptor for a process to be started");
        moves_.emplace_back(high, there);
    }
    const std::vector<std::pair<int, int>>& moves() const { return moves_; }

    // Descriptors 0 to kFirstHigh - 1 of the process may be given.
    static constexpr int kFirstHigh = 64;

private:
    std::vector<std::pair<int, int>> moves_;  // (descriptor here, descriptor of the process)
};

int open_stream(const Stream& stream, bool for_output) {
    const int flags = (for_output ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY) | O_CLOEXEC;
    const std::string& path = stream.kind == Stream::Kind::Null ? std::string("/dev/null") : stream.path;
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + path + " for a process to be started");
    return fd;
}

// A pipe whose reading end stays here and whose writing end becomes
// descriptor `there` of the process.
int add_pipe(Prepared& prepared, int there) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    prepared.add(ends[1], there);
    return ends[0];
}

}  // namespace

Process::Process(const Command& command) {
    if (command.argv.empty()) throw std::invalid_argument("a command with no arguments");
    if (command.input.kind == Stream::Kind::Capture) throw std::invalid_argument("standard input cannot be captured");
    for (int fd : command.pipes)
        if (fd < 3 || fd >= Prepared::kFirstHigh)
            throw std::invalid_argument("a pipe on descriptor " + std::to_string(fd));
    std::vector<std::string> argv = command.argv;
    std::string program = command.program.empty() ? argv[0] : command.program;
    // A program built for another machine than the system's runs under the
    // build's emulator, which is given the program's path in place of argv[0].
    if (std::vector<std::string> run = emulated({program}); run.size() > 1) {
        run.insert(run.end(), argv.begin() + 1, argv.end());
        argv = std::move(run);
        program = argv[0];
    }
    std::vector<std::string> env = environment_with(command.env);
    std::vector<char*> envp, args;
    for (std::string& item : env) envp.push_back(item.data());
    envp.push_back(nullptr);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // Everything the process gets is opened before it is made: after the
    // fork it only moves descriptors into place and runs the program.
    Prepared prepared;
    try {
        const Stream* streams[3] = {&command.input, &command.output, &command.errors};
        for (int fd = 0; fd < 3; ++fd) {
            const Stream& stream = *streams[fd];
            if (stream.kind == Stream::Kind::Capture) captured_[fd - 1].fd = add_pipe(prepared, fd);
            else if (stream.kind != Stream::Kind::Inherit) prepared.add(open_stream(stream, fd > 0), fd);
        }
        for (int fd : command.pipes) pipes_[fd] = add_pipe(prepared, fd);
    } catch (...) {
        close_ends();
        throw;
    }
    for (Captured& c : captured_)
        if (c.fd >= 0) ::fcntl(c.fd, F_SETFL, O_NONBLOCK);

    // What this process has written but not yet flushed comes before
    // anything the new one writes.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        close_ends();
        throw std::runtime_error("fork");
    }
    if (pid_ == 0) {
        if (!command.folder.empty() && ::chdir(command.folder.c_str()) != 0) ::_exit(126);
        for (const auto& [here, there] : prepared.moves())
            if (::dup2(here, there) < 0) ::_exit(127);
        ::execvpe(program.c_str(), args.data(), envp.data());
        ::_exit(127);
    }
}

Process::~Process() {
    if (!reaped_) {
        kill();
        reap(true);
    }
    close_ends();
}

void Process::close_ends() {
    for (Captured& c : captured_)
        if (c.fd >= 0) ::close(c.fd);
    for (const auto& [there, here] : pipes_) ::close(here);
}

void Process::send(int signal) {
    if (!reaped_) ::kill(pid_, signal);
}

void Process::kill() { ::kill(pid_, SIGKILL); }

std::size_t Process::read(int fd, void* data, std::size_t size) {
    ssize_t got;
    while ((got = ::read(pipe(fd), data, size)) < 0 && errno == EINTR) {
    }
    return got > 0 ? std::size_t(got) : 0;
}

bool Process::reap(bool block) {
    if (reaped_) return true;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got != pid_) return false;
    reaped_ = true;
    ending_.ended = true;
    if (WIFEXITED(status)) ending_.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ending_.signal = WTERMSIG(status);
    return true;
}

bool Process::read_captured(std::chrono::milliseconds timeout, int extra) {
    std::vector<pollfd> fds;
    for (const Captured& c : captured_)
        if (c.fd >= 0) fds.push_back({c.fd, POLLIN, 0});
    if (extra >= 0) fds.push_back({extra, POLLIN, 0});
    if (fds.empty()) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    if (::poll(fds.data(), fds.size(), int(timeout.count())) <= 0) return false;
    for (Captured& c : captured_) {
        const auto ready = std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == c.fd; });
        if (c.fd < 0 || ready == fds.end() || ready->revents == 0) continue;
        char buffer[65536];
        const ssize_t got = ::read(c.fd, buffer, sizeof buffer);
        if (got > 0) c.text.append(buffer, std::size_t(got));
        else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            ::close(c.fd);
            c.fd = -1;
        }
    }
    return extra >= 0 && fds.back().revents != 0;
}

#ifdef __EMSCRIPTEN__
// A wasm program runs as node's script, whose /proc/self/exe is node: the
// program is the script node was given, as an absolute path.
std::string this_program() { return emscripten_run_script_string("require('path').resolve(process.argv[1])"); }
#else
std::string this_program() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
#endif

void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace support
