// What a file name can name that is no file the kit may read, made as each
// system makes it, and the system's own words for why a file did not open:
// for the tests of what the kit refuses. One file per system beside this one
// (system_files_posix.cpp, system_files_windows.cpp), so that the tests
// themselves are the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support.h"

namespace support {

// The system's reasons for a file it would not open for reading, in the
// words the kit reports them in: strerror's on POSIX, the system's messages
// without their full stop on Windows.
struct SystemReasons {
    std::string no_such_file;    // a name no file has, in a folder that is there
    std::string no_such_folder;  // a name in a folder that is not there
    std::string denied;          // a DeniedFile
    std::string bad_name;        // a name with a line break and a tab in it
    // The C library's reason (strerror) for a folder opened to be written.
    std::string folder_written;
};
const SystemReasons& system_reasons();

// A file of the folder that this process may not open while the object
// lives. On POSIX its permission bits deny it, and, as the tests may run as
// root, whom the bits do not stop, the open failure injected by
// support/failing_open.c, which a test program using this must link (with
// -Wl,--wrap=open). On Windows another handle holds it open with no sharing.
class DeniedFile {
public:
    DeniedFile(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes);
    ~DeniedFile();
    DeniedFile(const DeniedFile&) = delete;
    DeniedFile& operator=(const DeniedFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    [[maybe_unused]] std::intptr_t held_ = 0;  // Windows: the handle that keeps others out
};

// A pipe under a name, with nobody writing: a FIFO in the folder on POSIX, a
// named pipe on Windows (where the first few opens find it free). Opened as
// a file, it would make a read wait.
class NamedPipe {
public:
    NamedPipe(const TempDir& dir, const std::string& name);
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::intptr_t> instances_;  // Windows: the pipe's ends, each for one open
};

// A device: /dev/zero, which reads without end; NUL on Windows.
std::string device_path();

// A regular file whose reads fail, with the reason the system gives (on
// Linux /proc/self/mem, whose start nothing is mapped at); an empty path
// where the system has no such file to offer.
struct FailingFile {
    std::string path;
    std::string why;
};
FailingFile failing_reads_file();

// A socket bound to a name in the folder, where the system has them as files
// (POSIX); elsewhere none, and an empty path.
class NamedSocket {
public:
    NamedSocket(const TempDir& dir, const std::string& name);
    ~NamedSocket();
    NamedSocket(const NamedSocket&) = delete;
    NamedSocket& operator=(const NamedSocket&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int socket_ = -1;
};

// A file of size 0 that the system makes as it is read (on Linux
// /proc/self/status); an empty path where the system has none.
std::string generated_file_path();

}  // namespace support
