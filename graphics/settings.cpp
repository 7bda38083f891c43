// Reading and checking the kit's settings: one place for every GRAPHICS_
// setting, so that each is refused the same way.
#include "settings.h"

#include "window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace graphics::settings {
namespace {

std::string value_of(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The refusal of a setting: its name and value, and why. The value is shown
// on the one line whatever it holds: control bytes are written as \xHH, and
// a long value is cut short.
std::string refusal(const char* name, const std::string& value, const std::string& why) {
    constexpr std::size_t kShown = 80;
    std::string shown;
    for (std::size_t i = 0; i < value.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += char(c);
        }
    }
    if (value.size() > kShown) shown += "...";
    return std::string(name) + "=" + shown + ": " + why;
}

// A whole number in decimal digits alone, at most LONG_MAX.
std::optional<long> parse_number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value > (LONG_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::vector<ScriptedKey>> parse_keys(const std::string& text) {
    std::vector<ScriptedKey> keys;
    long codes = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(at, end - at);
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) return std::nullopt;
        const std::size_t star = item.find('*', colon);
        const auto frame = parse_number(item.substr(0, colon));
        const auto code =
            parse_number(item.substr(colon + 1, star == std::string::npos ? std::string::npos : star - colon - 1));
        const auto times = star == std::string::npos ? std::optional<long>(1) : parse_number(item.substr(star + 1));
        if (!frame || !code || *code > 255 || !times || *times > kMaxScriptedCodes - codes) return std::nullopt;
        codes += *times;
        keys.push_back({*frame, int(*code), *times});
        at = end + 1;
    }
    return keys;
}

constexpr const char* kFrameNumber = "not a frame number (decimal digits alone)";

// A frame number setting: nothing when it is not set; false when it is set
// to something else.
bool read_frame_number(const char* name, std::optional<long>& number, std::string& error) {
    const std::string text = value_of(name);
    if (text.empty()) return true;
    number = parse_number(text);
    if (!number) error = refusal(name, text, kFrameNumber);
    return bool(number);
}

bool check_folder(const char* name, const std::string& folder, std::string& error) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        error = refusal(name, folder, std::string("no such folder (") + std::strerror(errno) + ")");
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = refusal(name, folder, "not a folder");
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = refusal(name, folder, std::string("a folder that cannot be written (") + std::strerror(errno) + ")");
        return false;
    }
    return true;
}

// Opens the file a setting names for writing; an empty file when it is not
// set. False when it cannot be written.
bool open_file(const char* name, File& file, std::string& error) {
    const std::string path = value_of(name);
    if (path.empty()) return true;
    file.reset(std::fopen(path.c_str(), "wb"));
    if (!file) error = refusal(name, path, std::string("cannot be written (") + std::strerror(errno) + ")");
    return bool(file);
}

bool has_backend(std::string_view name) {
    for (const Backend& backend : backends())
        if (backend.name == name) return true;
    return false;
}

// "a, b or c": the windows GRAPHICS_WINDOW may name.
std::string backend_names() {
    std::string names;
    const auto all = backends();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0) names += i + 1 == all.size() ? " or " : ", ";
        names += all[i].name;
    }
    return names;
}

}  // namespace

std::optional<Settings> read(std::string& error) {
    Settings s;
    s.window = value_of("GRAPHICS_WINDOW");
    if (!s.window.empty() && !has_backend(s.window)) {
        error = refusal("GRAPHICS_WINDOW", s.window, "no such window (" + backend_names() + ")");
        return std::nullopt;
    }
    s.headless = s.window == "headless";
    if (!read_frame_number("GRAPHICS_MEASURE_FRAMES", s.measuring.frames, error)) return std::nullopt;
    Headless& h = s.headless_window;
    if (s.headless) {
        const std::string keys = value_of("GRAPHICS_HEADLESS_KEYS");
        auto parsed = parse_keys(keys);
        if (!parsed) {
            error = refusal("GRAPHICS_HEADLESS_KEYS", keys,
                            "not a list of frame:code or frame:code*times items (codes 0 to 255, at most " +
                                std::to_string(kMaxScriptedCodes) + " in all)");
            return std::nullopt;
        }
        h.keys = std::move(*parsed);
        if (!read_frame_number("GRAPHICS_HEADLESS_CLOSE", h.close_after, error)) return std::nullopt;
        h.png_folder = value_of("GRAPHICS_HEADLESS_PNG");
        if (!h.png_folder.empty() && !check_folder("GRAPHICS_HEADLESS_PNG", h.png_folder, error)) return std::nullopt;
    }
    // Files last: a FIFO for the frames waits for its reader.
    if (!open_file("GRAPHICS_KEY_LOG", s.measuring.key_log, error) ||
        !open_file("GRAPHICS_MEASURE_LOG", s.measuring.log, error) ||
        (s.headless && !open_file("GRAPHICS_HEADLESS_FRAMES", h.frames, error)))
        return std::nullopt;
    return s;
}

}  // namespace graphics::settings
