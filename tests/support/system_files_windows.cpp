// support/system_files.h on Windows.
#include "system_files.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

#include "os/windows_text.h"

namespace support {

using graphics::os::utf16;

namespace {

// The instances of a named pipe that are made: each takes one open.
constexpr int kPipeInstances = 4;

}  // namespace

// Makes on Windows the awkward files the tests hand to the kit, and the messages expected for
// them. A denied file and a named pipe rest on open handles, kept as integers in the objects and
// closed by their destructors, so each condition lasts as long as its object. Where Windows gets
// no counterpart here, the path stays empty, which tells a test there is nothing to try.
const SystemReasons& system_reasons() {
    // The system's messages as the C++ library has them, without their
    // full stops, as the kit gives them.
    const auto message = [](DWORD code) { return std::system_category().message(int(code)); };
    // Denied is a sharing violation, not an access error, because DeniedFile blocks others by its
    // open handle.
    static const SystemReasons reasons{.no_such_file = message(ERROR_FILE_NOT_FOUND),
                                       .no_such_folder = message(ERROR_PATH_NOT_FOUND),
                                       .denied = message(ERROR_SHARING_VIOLATION),
                                       .bad_name = message(ERROR_INVALID_NAME),
                                       .folder_written = "Permission denied"};
    return reasons;
}

DeniedFile::DeniedFile(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
    : path_(dir.write(name, bytes)) {
    // Share mode 0 makes later opens fail until this handle is closed. That also blocks deletion,
    // so the object must go before its TempDir does; declaring it after the folder ensures this.
    const HANDLE held = CreateFileW(utf16(path_).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path_ + " open");
    held_ = reinterpret_cast<std::intptr_t>(held);
}

DeniedFile::~DeniedFile() { CloseHandle(reinterpret_cast<HANDLE>(held_)); }

NamedPipe::NamedPipe(const TempDir&, const std::string& name) {
    static std::atomic<unsigned> made{0};
    // Pipes live in a namespace of their own, so the folder is unused; process id and counter keep
    // names apart between processes and within one.
    path_ = "\\\\.\\pipe\\support-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++) + "-" + name;
    const std::wstring name_wide = utf16(path_);
    for (int i = 0; i < kPipeInstances; ++i) {
        // The pipe only sends towards the client and nothing is ever written, so a client's read
        // finds no data and waits.
        const HANDLE pipe = CreateNamedPipeW(name_wide.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                             PIPE_UNLIMITED_INSTANCES, 0, 4096, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make the named pipe " + path_);
        instances_.push_back(reinterpret_cast<std::intptr_t>(pipe));
    }
}

NamedPipe::~NamedPipe() {
    for (const std::intptr_t pipe : instances_) CloseHandle(reinterpret_cast<HANDLE>(pipe));
}

std::string device_path() { return "NUL"; }

FailingFile failing_reads_file() { return {}; }

NamedSocket::NamedSocket(const TempDir&, const std::string&) {}
NamedSocket::~NamedSocket() = default;

std::string generated_file_path() { return {}; }

}  // namespace support
