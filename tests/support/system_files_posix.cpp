// support/system_files.h on POSIX systems.
#include "system_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "processes.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace support {

namespace {

// The names support/failing_open.c denies, separated by ':'.
constexpr const char* kDeniedNames = "FAIL_OPEN_NAMES";

std::string denied_names() {
    const char* names = std::getenv(kDeniedNames);
    return names != nullptr ? names : "";
}

}  // namespace

const SystemReasons& system_reasons() {
    static const SystemReasons reasons{.no_such_file = "No such file or directory",
                                       .no_such_folder = "No such file or directory",
                                       .denied = "Permission denied",
                                       .bad_name = "No such file or directory",
                                       .folder_written = "Is a directory"};
    return reasons;
}

DeniedFile::DeniedFile(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
    : path_(dir.write(name, bytes)) {
    std::filesystem::permissions(path_, std::filesystem::perms::none);
    const std::string names = denied_names();
    set_env(kDeniedNames, names.empty() ? path_ : names + ":" + path_);
}

DeniedFile::~DeniedFile() {
    // The list without this file's name.
    const std::string names = denied_names();
    std::string kept;
    std::size_t at = 0;
    while (at <= names.size()) {
        const std::size_t end = std::min(names.find(':', at), names.size());
        const std::string name = names.substr(at, end - at);
        if (!name.empty() && name != path_) kept.append(kept.empty() ? "" : ":").append(name);
        at = end + 1;
    }
    if (kept.empty()) unset_env(kDeniedNames);
    else set_env(kDeniedNames, kept);
}

#ifdef __EMSCRIPTEN__
// A wasm test program under node has the machine's files through node
// (NODERAWFS), whose mkfifo makes a regular file and which has no sockets
// bound to a name: node makes them, through mkfifo(1) and its own module for
// sockets. Each answers 0, or -1 when it cannot.
EM_JS(int, node_mkfifo, (const char* path), {
    try {
        require('child_process').execFileSync('mkfifo', [ '-m', '600', UTF8ToString(path) ]);
        return 0;
    } catch (e) {
        return -1;
    }
});
EM_JS(int, node_listen, (const char* path), {
    try {
        const server = require('net').createServer();
        server.listen(UTF8ToString(path));  // bound before listen returns
        server.unref();
        Module.namedSockets = Module.namedSockets || [];
        Module.namedSockets.push(server);
        return Module.namedSockets.length - 1;
    } catch (e) {
        return -1;
    }
});
EM_JS(void, node_close_socket, (int index), { Module.namedSockets[index].close(); });
#endif

NamedPipe::NamedPipe(const TempDir& dir, const std::string& name) : path_(dir.file(name)) {
#ifdef __EMSCRIPTEN__
    const int made = node_mkfifo(path_.c_str());
#else
    const int made = ::mkfifo(path_.c_str(), 0600);
#endif
    if (made != 0) throw std::runtime_error("cannot make the FIFO " + path_);
}

NamedPipe::~NamedPipe() = default;

std::string device_path() { return "/dev/zero"; }

// EIO, in the C library's words (glibc's and musl's differ).
FailingFile failing_reads_file() { return {"/proc/self/mem", std::strerror(EIO)}; }

NamedSocket::NamedSocket(const TempDir& dir, const std::string& name) : path_(dir.file(name)) {
#ifdef __EMSCRIPTEN__
    socket_ = node_listen(path_.c_str());
    if (socket_ < 0) throw std::runtime_error("cannot make the socket " + path_);
    return;
#endif
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot make the socket " + path_);
}

NamedSocket::~NamedSocket() {
#ifdef __EMSCRIPTEN__
    node_close_socket(socket_);
    return;
#endif
    if (socket_ >= 0) ::close(socket_);
}

std::string generated_file_path() { return "/proc/self/status"; }

}  // namespace support
