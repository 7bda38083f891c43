// The environment SDL's video starts in, on POSIX systems: no search for a
// session bus that cannot be found, and a folder for libX11's parsed Compose
// table.
//
// Implements: VideoStartEnvironment, compose_cache_folder. Does not: touch
// the environment after SDL has started (what it sets is unset again), or
// keep a Compose table for root or a set-id process. Reads
// DBUS_SESSION_BUS_ADDRESS, PATH, XCOMPOSECACHE, HOME and XDG_CACHE_HOME;
// sets DBUS_SESSION_BUS_ADDRESS and XCOMPOSECACHE while SDL starts.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "x11.h"

namespace graphics {

namespace {

// Whether an executable of that name is in the folder libdbus tries first or
// on the PATH.
bool can_run(const char* name) {
    std::string folders = "/usr/bin";
    if (const char* path = std::getenv("PATH")) folders += std::string(":") + path;
    std::size_t at = 0;
    while (at <= folders.size()) {
        std::size_t end = folders.find(':', at);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > at ? folders.substr(at, end - at) : ".";
        if (::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

VideoStartEnvironment::VideoStartEnvironment() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!(address && *address) && !can_run("dbus-launch"))
        bus_set_ = ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
    const auto folder = compose_cache_folder([](const char* name) { return std::getenv(name); },
                                             ::geteuid() == 0 || ::getuid() != ::geteuid() || ::getgid() != ::getegid());
    if (folder) compose_cache_set_ = ::setenv("XCOMPOSECACHE", folder->c_str(), 1) == 0;
}

VideoStartEnvironment::~VideoStartEnvironment() {
    if (compose_cache_set_) ::unsetenv("XCOMPOSECACHE");
    if (bus_set_) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

std::optional<std::string> compose_cache_folder(const std::function<const char*(const char*)>& env, bool privileged) {
    if (privileged) return std::nullopt;
    const auto set = [&env](const char* name) {
        const char* value = env(name);
        return value != nullptr && *value != '\0' ? std::optional<std::string>(value) : std::nullopt;
    };
    if (set("XCOMPOSECACHE")) return std::nullopt;
    const auto home = set("HOME");
    struct stat st;
    if (home && ::stat((*home + "/.compose-cache").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    // The user's cache folder, as desktops name it; a relative one is no
    // folder of the user's.
    std::string folder;
    if (const auto cache = set("XDG_CACHE_HOME"); cache && cache->front() == '/')
        folder = *cache;
    else if (home && home->front() == '/')
        folder = *home + "/.cache";
    else
        return std::nullopt;
    for (const char* part : {"", "/graphics-kit", "/graphics-kit/compose"}) {
        const std::string path = folder + part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    }
    folder += "/graphics-kit/compose";
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return folder;
}

}  // namespace graphics
