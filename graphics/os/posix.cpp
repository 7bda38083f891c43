// graphics/os/os.h on POSIX systems.
#include "os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <string_view>

namespace graphics::os {

void File::close() {
    if (handle_ != kClosed) ::close(int(handle_));
    handle_ = kClosed;
}

File File::open(const char* name, Refusal& refusal, std::string& why) {
    refusal = Refusal::CannotOpen;
    why.clear();
#ifdef __EMSCRIPTEN__
    // A wasm program on the machine's own files under node (NODERAWFS) opens
    // through node, which drops O_NONBLOCK: a FIFO would wait for a writer
    // there. So the name is checked before the open too.
    if (struct stat named {}; ::stat(name, &named) == 0 && S_ISFIFO(named.st_mode)) {
        refusal = Refusal::Pipe;
        return {};
    }
#endif
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. The opened file is then checked, so that what is read is what
    // was checked.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all, and the system says only "No such
        // device or address".
        struct stat info {};
        if (error == ENXIO && ::stat(name, &info) == 0 && S_ISSOCK(info.st_mode)) {
            refusal = Refusal::NotAFile;
            return {};
        }
        why = std::strerror(error);
        return {};
    }
    File file;
    file.handle_ = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
        return {};
    }
    if (S_ISDIR(info.st_mode)) {
        refusal = Refusal::Folder;
    } else if (S_ISFIFO(info.st_mode)) {
        refusal = Refusal::Pipe;
    } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        refusal = Refusal::Device;
    } else if (!S_ISREG(info.st_mode) || info.st_size < 0) {
        refusal = Refusal::NotAFile;
    } else {
        refusal = Refusal::None;
        file.size_ = std::uint64_t(info.st_size);
        return file;
    }
    return {};
}

std::size_t File::read_at(std::uint64_t offset, std::span<std::uint8_t> out, std::string& why) const {
    std::size_t got = 0;
    while (got < out.size()) {
        const std::uint64_t at = offset + got;
        if (at > std::uint64_t(std::numeric_limits<off_t>::max())) break;
        const ssize_t n = ::pread(int(handle_), out.data() + got, out.size() - got, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            break;
        }
        if (n == 0) break;  // the end of the file
        got += std::size_t(n);
    }
    return got;
}

std::int64_t process_cpu_time() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

FolderState check_folder(const char* path, std::string& why) {
    struct stat info {};
    if (::stat(path, &info) != 0) {
        why = std::strerror(errno);
        return FolderState::Missing;
    }
    if (!S_ISDIR(info.st_mode)) return FolderState::NotAFolder;
    if (::access(path, W_OK | X_OK) != 0) {
        why = std::strerror(errno);
        return FolderState::NotWritable;
    }
    return FolderState::Writable;
}

namespace {

// The file's identity: its device and its number on it.
std::string identity_of(const struct stat& info) {
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Whether this process, with its effective ids, may reach the path in these
// ways; the system's reason in `why` where not.
bool may(const char* path, int how, std::string& why) {
    if (::faccessat(AT_FDCWD, path, how, AT_EACCESS) == 0) return true;
    why = std::strerror(errno);
    return false;
}

}  // namespace

FileToWrite check_file_to_write(const char* path, std::string& why) {
    FileToWrite file;
    struct stat info {};
    if (::stat(path, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            why = std::strerror(EISDIR);
            return file;
        }
        file.writable = may(path, W_OK, why);
        file.identity = identity_of(info);
        file.device = S_ISCHR(info.st_mode);
        return file;
    }
    if (errno != ENOENT) {
        why = std::strerror(errno);
        return file;
    }
    // A file to be made: a name in a folder that is there and may be
    // written. Its identity is the folder's and the name.
    const std::string_view whole(path);
    const std::size_t slash = whole.find_last_of('/');
    const std::string folder = slash == std::string_view::npos ? "."
                               : slash == 0                    ? "/"
                                                               : std::string(whole.substr(0, slash));
    const std::string_view name = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
    if (name.empty() || ::stat(folder.c_str(), &info) != 0) {
        why = std::strerror(name.empty() ? ENOENT : errno);
        return file;
    }
    if (!S_ISDIR(info.st_mode)) {
        why = std::strerror(ENOTDIR);
        return file;
    }
    file.writable = may(folder.c_str(), W_OK | X_OK, why);
    file.identity = identity_of(info) + "/" + std::string(name);
    return file;
}

std::vector<std::string> environment_names() {
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        names.emplace_back(text.substr(0, text.find('=')));
    }
    return names;
}

}  // namespace graphics::os
