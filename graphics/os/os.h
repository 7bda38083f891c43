// What the kit needs from the operating system, behind one small file per
// system (posix.cpp here; graphics/CMakeLists.txt chooses it): reading a file
// without ever waiting, the process's CPU time, broken pipes, checking a
// folder and a file to write, and the names in the environment. Nothing else in the kit's core
// or its picture decoding includes a system header.
//
// Names are UTF-8 byte strings, as the program gives them; a system whose
// own names are UTF-16 (Windows) opens them through their UTF-16 form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace graphics::os {

// Why a file was not opened for reading.
enum class Refusal {
    None,
    CannotOpen,  // the system would not open it (missing, denied, ...): see the system's reason
    Folder,
    Pipe,        // a FIFO or another pipe, which would make a read wait for a writer
    Device,      // which may read without end, or change as it is read
    NotAFile,    // anything else that is not a regular file (a socket, ...)
};

// A regular file open for reading, closed when the object goes.
class File {
public:
    File() = default;
    File(File&& other) noexcept
        : handle_(std::exchange(other.handle_, kClosed)), size_(std::exchange(other.size_, 0)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, kClosed);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { close(); }

    // Opens the file `name` (not null) for reading. Opening never waits: a FIFO under
    // the name is refused, not read, and so are a folder, a device and
    // anything else that is not a regular file, each seen from the opened
    // file itself before anything is read. A file that cannot be opened is
    // refused with the system's reason in `why` (as strerror gives it).
    static File open(const char* name, Refusal& refusal, std::string& why);

    explicit operator bool() const { return handle_ != kClosed; }

    // The file's size in bytes when it was opened.
    std::uint64_t size() const { return size_; }

    // Reads up to out.size() bytes from `offset` into `out` and answers how
    // many: fewer only where the file ends sooner, or where a read fails, and
    // then with the system's reason in `why`. The file's position is not
    // used, so reads at any offsets may follow each other.
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out, std::string& why) const;

private:
    // A descriptor, or a system handle, as a number.
    static constexpr std::intptr_t kClosed = -1;
    void close();  // the system's own, in each system's file
    std::intptr_t handle_ = kClosed;
    std::uint64_t size_ = 0;
};

// The CPU time this process has taken so far, user and system, in
// nanoseconds.
std::int64_t process_cpu_time();

// From now on, a write to a pipe whose reader has gone fails with an error
// instead of ending the process (POSIX's SIGPIPE is ignored); nothing on a
// system without that signal.
void ignore_broken_pipes();

// What a folder setting names.
enum class FolderState { Writable, Missing, NotAFolder, NotWritable };

// Whether `path` is a folder this process may make files in; for Missing and
// NotWritable, the system's reason in `why`.
FolderState check_folder(const char* path, std::string& why);

// What a setting naming a file to write (made where missing, emptied) names,
// seen before anything opens it.
struct FileToWrite {
    bool writable = false;  // it may be written, or made; else the system's reason in `why`
    // The same for two names of one file, or of one file still to be made.
    std::string identity;
    // A device (a terminal, /dev/null, a pipe of Windows' devices), which
    // writers share without overwriting each other.
    bool device = false;
};
FileToWrite check_file_to_write(const char* path, std::string& why);

// The names of the process's environment variables, as std::getenv matches
// them: as written on POSIX; in capitals on Windows, whose names are the same
// whatever their case (graphics_window is GRAPHICS_WINDOW there).
std::vector<std::string> environment_names();

}  // namespace graphics::os
