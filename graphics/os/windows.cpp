// graphics/os/os.h on Windows. Names come as UTF-8 and are opened through
// their UTF-16 form (the W functions), so a name with letters beyond ASCII
// opens whatever the process's code page is. Reasons are the system's own
// messages, in English where the system has them.
#include "os.h"
#include "windows_text.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

namespace graphics::os {

namespace {

// What an error code for which the system has no text means where the kit
// meets it, or nullptr.
const char* kit_text_of(unsigned long code) {
    switch (code) {
        // ERROR_NO_SUCH_DEVICE: what Wine answers for opening a name that is
        // a Unix socket, and has no text for.
        case 433: return "no such device: a socket, or a device that is not there";
        default: return nullptr;
    }
}

}  // namespace

std::string system_message(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) message = utf8(std::wstring_view(text, length));
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    if (!message.empty()) return message;
    if (const char* text = kit_text_of(code)) return text;
    return "Windows error " + std::to_string(code) + ", for which the system has no text";
}

namespace {

HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

void File::close() {
    if (handle_ != kClosed) CloseHandle(handle_of(handle_));
    handle_ = kClosed;
}

File File::open(const char* name, Refusal& refusal, std::string& why) {
    refusal = Refusal::CannotOpen;
    why.clear();
    std::wstring path;
    if (!utf16(name, path)) {
        why = "the name is not UTF-8";
        return {};
    }
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so that it is told
    // apart from a missing file. Opening a named pipe that has no free
    // instance fails at once rather than waiting. Others may read and even
    // replace the file meanwhile, as on any system.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = system_message(GetLastError());
        return {};
    }
    File file;
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_PIPE:
            refusal = Refusal::Pipe;
            return {};
        case FILE_TYPE_CHAR:
            refusal = Refusal::Device;
            return {};
        default:
            refusal = Refusal::NotAFile;
            return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        why = system_message(GetLastError());
        return {};
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        refusal = Refusal::Folder;
        return {};
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        refusal = Refusal::Device;
        return {};
    }
    refusal = Refusal::None;
    file.size_ = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return file;
}

std::size_t File::read_at(std::uint64_t offset, std::span<std::uint8_t> out, std::string& why) const {
    std::size_t got = 0;
    while (got < out.size()) {
        const std::uint64_t at = offset + got;
        // ReadFile takes at most 4 GiB less one at a time, and reads at the
        // offset in the OVERLAPPED without moving the file's position.
        const DWORD ask = DWORD(std::min<std::size_t>(out.size() - got, 1u << 30));
        OVERLAPPED where{};
        where.Offset = DWORD(at & 0xffffffffu);
        where.OffsetHigh = DWORD(at >> 32);
        DWORD n = 0;
        if (!ReadFile(handle_of(handle_), out.data() + got, ask, &n, &where)) {
            const DWORD error = GetLastError();
            if (error != ERROR_HANDLE_EOF) why = system_message(error);
            break;
        }
        if (n == 0) break;  // the end of the file
        got += n;
    }
    return got;
}

std::int64_t process_cpu_time() {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    const auto ticks = [](const FILETIME& t) { return (std::int64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) * 100;  // in units of 100 ns
}

// A write to a pipe whose reader has gone already fails with an error here.
void ignore_broken_pipes() {}

FolderState check_folder(const char* path, std::string& why) {
    std::wstring name;
    if (!utf16(path, name)) {
        why = "the name is not UTF-8";
        return FolderState::Missing;
    }
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        why = system_message(GetLastError());
        return FolderState::Missing;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FolderState::NotAFolder;
    // Whether files can be made there is known only by making one: the
    // folder's access rules decide, not its attributes.
    std::wstring probe = name;
    if (probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
    probe += L".graphics-folder-check-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS) {
            why = system_message(error);
            return FolderState::NotWritable;
        }
    } else {
        CloseHandle(handle);
    }
    return FolderState::Writable;
}

FileToWrite check_file_to_write(const char* path, std::string& why) {
    FileToWrite file;
    std::wstring name;
    if (!utf16(path, name)) {
        why = "the name is not UTF-8";
        return file;
    }
    // The full path names the file from whatever folder it is given; in
    // capitals, as Windows' names are the same whatever their case.
    const DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    if (length == 0 || GetFullPathNameW(name.c_str(), length, full.data(), nullptr) == 0) {
        why = system_message(GetLastError());
        return file;
    }
    full.resize(std::wcslen(full.c_str()));
    CharUpperBuffW(full.data(), DWORD(full.size()));
    file.identity = utf8(full);
    // A device (NUL, CON, a named pipe) is written as it is: looking at a
    // named pipe would take one of its instances.
    if (full.rfind(L"\\\\.\\", 0) == 0) {
        file.device = true;
        file.writable = true;
        return file;
    }
    // The C runtime's reasons, which its fopen would give.
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A file to be made in a folder that is there; a folder that is
        // not there is no such file, as for the C runtime.
        if (error == ERROR_FILE_NOT_FOUND) file.writable = true;
        else why = error == ERROR_PATH_NOT_FOUND ? std::strerror(ENOENT) : system_message(error);
    } else if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
        why = std::strerror(EACCES);
    } else {
        file.writable = true;
    }
    return file;
}

std::vector<std::string> environment_names() {
    // The C runtime's copy of the environment, which getenv and _putenv read
    // and write. Entries such as "=C:=C:\\..." hold the system's own names,
    // which start with the '='.
    std::vector<std::string> names;
    for (char** entry = _environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        std::string name(text.substr(0, text.find('=', 1)));
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace graphics::os
