// The runner of the tests' processes on Windows: CreateProcessW, given its
// standard streams as handles it inherits and an environment block of its
// own. The captured streams are anonymous pipes, and each of the command's
// pipes is a named pipe that the process opens by name; all are read without
// waiting, PeekNamedPipe telling what waits in each and whether its writer
// has gone.
//
// Only the handles prepared for a process are made inheritable, and only
// while it is made, so that a test starting processes one at a time (as
// every test here does) hands none of one's handles to another.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <thread>

#include "os/windows_text.h"
#include "processes.h"
#include "process_internal.h"

namespace support {

using graphics::os::utf16;
using graphics::os::utf8;

namespace {

using Clock = std::chrono::steady_clock;

HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// A C runtime descriptor for the reading end of a pipe, which then owns it.
int descriptor_of(HANDLE pipe) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(pipe), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(pipe);
        throw std::runtime_error("cannot give a pipe a descriptor");
    }
    return fd;
}

// What a pipe's reading end holds: bytes to read, none yet, nothing ever
// again (its writer has gone), or no writer yet (a named pipe not yet
// opened).
enum class PipeState { Ready, Empty, Closed, Unopened };

PipeState state_of(int fd, DWORD& available) {
    available = 0;
    if (PeekNamedPipe(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, 0, nullptr, &available, nullptr))
        return available > 0 ? PipeState::Ready : PipeState::Empty;
    const DWORD error = GetLastError();
    return error == ERROR_BAD_PIPE || error == ERROR_PIPE_LISTENING ? PipeState::Unopened : PipeState::Closed;
}

// Names compared as Windows compares the names of environment variables.
struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

// This process's environment as a block for CreateProcessW, with `changes`
// applied.
std::vector<wchar_t> environment_with(const std::map<std::string, std::string>& changes) {
    std::map<std::wstring, std::wstring, NoCase> items;  // name: NAME=value
    wchar_t* const block = GetEnvironmentStringsW();
    for (const wchar_t* item = block; item != nullptr && *item != L'\0'; item += std::wcslen(item) + 1) {
        const std::wstring text = item;
        // Names such as =C:, each drive's folder, start with '='.
        const std::size_t eq = text.find(L'=', 1);
        if (eq != std::wstring::npos) items[text.substr(0, eq)] = text;
    }
    if (block != nullptr) FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : changes) {
        if (value.empty()) items.erase(utf16(name));
        else items[utf16(name)] = utf16(name + "=" + value);
    }
    std::vector<wchar_t> out;
    for (const auto& [name, item] : items) {
        out.insert(out.end(), item.begin(), item.end());
        out.push_back(L'\0');
    }
    if (items.empty()) out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

// Appends an argument to a command line so that the C runtime (and
// CommandLineToArgvW) reads it back as it was.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote, which takes one more.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// The program's file: the name itself where it has a folder in it, or else
// found as Windows finds programs (this program's folder, the system's,
// PATH), with .exe added to a name without an extension. Empty when none.
std::wstring program_file(const std::string& program) {
    const std::wstring name = utf16(program);
    if (name.find_first_of(L"/\\:") != std::wstring::npos) return name;
    std::wstring found(MAX_PATH, L'\0');
    const DWORD n = SearchPathW(nullptr, name.c_str(), L".exe", DWORD(found.size()), found.data(), nullptr);
    if (n == 0 || n >= found.size()) return {};
    found.resize(n);
    return found;
}

// Handles opened for a process about to be made: made inheritable just
// before it is, and closed here once it has its copies (or could not be
// made).
class Prepared {
public:
    ~Prepared() {
        for (HANDLE h : handles_) CloseHandle(h);
    }
    HANDLE add(HANDLE h) {
        if (h == INVALID_HANDLE_VALUE || h == nullptr) throw std::runtime_error("cannot open a handle for a process");
        handles_.push_back(h);
        return h;
    }
    void let_inherit() {
        for (HANDLE h : handles_) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }

private:
    std::vector<HANDLE> handles_;
};

HANDLE open_stream(const Stream& stream, bool for_output) {
    const std::wstring path = stream.kind == Stream::Kind::Null ? std::wstring(L"NUL") : utf16(stream.path);
    return CreateFileW(path.c_str(), for_output ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       for_output ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A copy of this process's own standard stream for the process, or none
// where this process has none.
HANDLE own_stream(DWORD which) {
    const HANDLE own = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (own == nullptr || own == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// The name of a named pipe no other has: this process's id, and a count.
std::wstring new_pipe_name(int fd) {
    static std::atomic<unsigned> made{0};
    return L"\\\\.\\pipe\\support-process-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(made++) + L"-" + std::to_wstring(fd);
}

}  // namespace

Process::Process(const Command& command) {
    if (command.argv.empty()) throw std::invalid_argument("a command with no arguments");
    if (command.input.kind == Stream::Kind::Capture) throw std::invalid_argument("standard input cannot be captured");
    for (int fd : command.pipes)
        if (fd < 3) throw std::invalid_argument("a pipe on descriptor " + std::to_string(fd));

    Prepared prepared;
    HANDLE streams[3] = {nullptr, nullptr, nullptr};
    std::map<std::string, std::string> names;  // /dev/fd/N: the named pipe that stands for it
    try {
        const Stream* asked[3] = {&command.input, &command.output, &command.errors};
        const DWORD own[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int fd = 0; fd < 3; ++fd) {
            const Stream& stream = *asked[fd];
            if (stream.kind == Stream::Kind::Capture) {
                HANDLE read_end = nullptr, write_end = nullptr;
                if (!CreatePipe(&read_end, &write_end, nullptr, 1 << 16)) throw std::runtime_error("CreatePipe");
                captured_[fd - 1].fd = descriptor_of(read_end);
                streams[fd] = prepared.add(write_end);
            } else if (stream.kind == Stream::Kind::Inherit) {
                if (const HANDLE copy = own_stream(own[fd])) streams[fd] = prepared.add(copy);
            } else {
                streams[fd] = prepared.add(open_stream(stream, fd > 0));
            }
        }
        for (int fd : command.pipes) {
            const std::wstring name = new_pipe_name(fd);
            const HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 1 << 20, 0,
                                                 nullptr);
            if (pipe == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateNamedPipeW");
            pipes_[fd] = descriptor_of(pipe);
            names["/dev/fd/" + std::to_string(fd)] = utf8(name);
        }
    } catch (...) {
        close_ends();
        throw;
    }
    const auto named = [&names](const std::string& value) {
        const auto found = names.find(value);
        return found == names.end() ? value : found->second;
    };

    // A folder that is not there, or a program that is not, ends the
    // process as the POSIX runner's child ends: with 126 and 127.
    const auto not_started = [this](int status) {
        reaped_ = true;
        ending_ = {.ended = true, .status = status, .signal = 0};
    };
    const std::wstring folder = utf16(command.folder);
    if (!folder.empty()) {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            not_started(126);
            return;
        }
    }
    const std::wstring program = program_file(command.program.empty() ? command.argv[0] : command.program);
    if (program.empty()) {
        not_started(127);
        return;
    }
    std::wstring line;
    for (const std::string& arg : command.argv) append_argument(line, utf16(named(arg)));
    std::map<std::string, std::string> changes;
    for (const auto& [name, value] : command.env) changes[name] = named(value);
    std::vector<wchar_t> environment = environment_with(changes);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams[0];
    startup.hStdOutput = streams[1];
    startup.hStdError = streams[2];
    PROCESS_INFORMATION made{};
    prepared.let_inherit();
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &made)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_EXE_FORMAT ||
            error == ERROR_ACCESS_DENIED) {
            not_started(127);
            return;
        }
        close_ends();
        throw std::runtime_error("CreateProcessW failed with error " + std::to_string(error));
    }
    CloseHandle(made.hThread);
    handle_ = reinterpret_cast<std::intptr_t>(made.hProcess);
    pid_ = pid_t(made.dwProcessId);
}

Process::~Process() {
    if (!reaped_) {
        kill();
        reap(true);
    }
    close_ends();
    if (handle_ != 0) CloseHandle(handle_of(handle_));
}

void Process::close_ends() {
    for (Captured& c : captured_)
        if (c.fd >= 0) _close(c.fd);
    for (const auto& [there, here] : pipes_) _close(here);
    for (Captured& c : captured_) c.fd = -1;
    pipes_.clear();
}

void Process::send(int signal) {
    if (!reaped_) TerminateProcess(handle_of(handle_), UINT(128 + signal));
}

void Process::kill() { TerminateProcess(handle_of(handle_), 128 + 9); }

std::size_t Process::read(int fd, void* data, std::size_t size) {
    const int got = _read(pipe(fd), data, unsigned(std::min<std::size_t>(size, 1u << 30)));
    return got > 0 ? std::size_t(got) : 0;
}

bool Process::reap(bool block) {
    if (reaped_) return true;
    if (WaitForSingleObject(handle_of(handle_), block ? INFINITE : 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(handle_of(handle_), &code);
    reaped_ = true;
    ending_.ended = true;
    ending_.status = int(code);
    return true;
}

bool Process::read_captured(std::chrono::milliseconds timeout, int extra) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        bool read = false;
        for (Captured& c : captured_) {
            if (c.fd < 0) continue;
            DWORD available = 0;
            const PipeState state = state_of(c.fd, available);
            if (state == PipeState::Ready) {
                char buffer[65536];
                const int got = _read(c.fd, buffer, unsigned(std::min<DWORD>(available, sizeof buffer)));
                if (got > 0) c.text.append(buffer, std::size_t(got));
                read = read || got > 0;
            }
            if (state == PipeState::Closed) {
                _close(c.fd);
                c.fd = -1;
            }
        }
        bool ready = false;
        if (extra >= 0) {
            DWORD available = 0;
            const PipeState state = state_of(extra, available);
            // A pipe the process never opened is as good as closed once it has ended.
            ready = state == PipeState::Ready || state == PipeState::Closed ||
                    (state == PipeState::Unopened &&
                     (reaped_ || WaitForSingleObject(handle_of(handle_), 0) == WAIT_OBJECT_0));
        }
        if (ready || read || Clock::now() >= deadline) return ready;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string this_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return utf8(path);
        }
        path.resize(path.size() * 2);
    }
}

void set_env(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }
void unset_env(const std::string& name) { _putenv_s(name.c_str(), ""); }

}  // namespace support
