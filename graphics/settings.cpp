// Reading and checking the kit's settings: one place and one table for every
// GRAPHICS_ setting, so that each is documented in one place and refused the
// same way.
#include "settings.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "kit_limits.h"
#include "os/os.h"
#include "printable.h"

namespace graphics::settings {
namespace {

std::string value_of(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The refusal of a setting: its name and value, and why. The value is shown
// on the one line whatever it holds, and a long value is cut short.
std::string refusal(const char* name, const std::string& value, const std::string& why) {
    return setting_and_value(name, value) + ": " + why;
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

// Items separated by commas, none of them empty: a comma at either end,
// or two together, leave one empty.
std::optional<std::vector<ScriptedKey>> parse_keys(const std::string& text) {
    std::vector<ScriptedKey> keys;
    long codes = 0;
    for (std::size_t at = 0; at <= text.size();) {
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
        if (!frame || !code || *code > 255 || !times || *times > limits::kMaxScriptedCodes - codes) return std::nullopt;
        codes += *times;
        keys.push_back({*frame, int(*code), *times});
        at = end + 1;
    }
    return keys;
}

// The rules, one for each kind of value.

// A scale from 1 to 8, with at most two decimals after a point: in
// hundredths.
bool show_scale(const std::string& value, std::optional<int>& hundredths, std::string& why) {
    const std::size_t point = value.find('.');
    const std::string whole = value.substr(0, point);
    const std::string part = point == std::string::npos ? "" : value.substr(point + 1);
    const auto units = whole.size() <= 2 ? parse_number(whole) : std::nullopt;
    const auto fraction = part.empty() ? std::optional<long>(0) : part.size() <= 2 ? parse_number(part) : std::nullopt;
    const bool ends_in_point = point != std::string::npos && part.empty();
    if (units && fraction && !ends_in_point) {
        const long n = *units * 100 + *fraction * (part.size() == 1 ? 10 : 1);
        if (n >= 100 && n <= limits::kMaxShowScale * 100) {
            hundredths = int(n);
            return true;
        }
    }
    why = "not a scale from 1 to " + std::to_string(limits::kMaxShowScale) +
          " with at most two decimals, such as 2 or 1.5";
    return false;
}

bool frame_number(const std::string& value, std::optional<long>& number, std::string& why) {
    number = parse_number(value);
    if (!number) why = "not a frame number (decimal digits alone)";
    return bool(number);
}

bool key_script(const std::string& value, std::vector<ScriptedKey>& keys, std::string& why) {
    auto parsed = parse_keys(value);
    if (!parsed) {
        why = "not a list of frame:code or frame:code*times items (codes 0 to 255, at most " +
              std::to_string(limits::kMaxScriptedCodes) + " in all)";
        return false;
    }
    keys = std::move(*parsed);
    return true;
}

bool writable_folder(const std::string& value, std::string& folder, std::string& why) {
    std::string reason;
    switch (os::check_folder(value.c_str(), reason)) {
        case os::FolderState::Writable:
            folder = value;
            return true;
        case os::FolderState::Missing:
            why = "no such folder (" + reason + ")";
            return false;
        case os::FolderState::NotAFolder:
            why = "not a folder";
            return false;
        case os::FolderState::NotWritable:
            why = "a folder that cannot be written (" + reason + ")";
            return false;
    }
    return false;
}

// A file the setting `name` names, to be written: checked, not opened
// (open_files opens it); refused where it cannot be written, or where a
// setting read before names the same file, unless that is a device.
bool writable_file(const char* name, const std::string& value, File& file, Settings& s, std::string& why) {
    std::string reason;
    const os::FileToWrite checked = os::check_file_to_write(value.c_str(), reason);
    if (!checked.writable) {
        why = "cannot be written (" + reason + ")";
        return false;
    }
    for (const Named& named : s.files) {
        if (named.identity == checked.identity && !checked.device) {
            why = "the file " + named.file->setting() + " names too";
            return false;
        }
    }
    file = std::make_shared<Output>(name, value);
    s.files.push_back({file, checked.identity});
    return true;
}

// Any name: which windows there are is the kit's to check (read's
// known_window).
bool window(const std::string& value, Settings& s, std::string&) {
    s.window = value;
    s.headless = value == "headless";
    return true;
}

// The start of every setting's name; every other name in the environment is
// someone else's.
constexpr std::string_view kPrefix = "GRAPHICS_";

using Value = const std::string&;
using Why = std::string&;

// Every setting of the kit, in the order they are read: those that name no
// file first, then those that do, whose files open_files opens in this order
// too, the frames last (a FIFO for the frames waits for its reader). The
// headless window's are read only when it is chosen.
constexpr Setting kTable[] = {
    {.name = "GRAPHICS_WINDOW",
     .value = "sdl|headless",
     .meaning = "the window: the real one (the default) or none (graphics/window/headless/); the names are "
                "those of graphics/window/backends.cpp",
     .take = window},
    {.name = "GRAPHICS_SCALE",
     .value = "S",
     .meaning = "the real window shows each page S times as large (1 to 8, such as 2 or 1.5; 1 turns scaling "
                "off) in place of the screen's own scale; the program's pages and coordinates stay as they are",
     .take = [](Value v, Settings& s, Why why) { return show_scale(v, s.scale, why); }},
    // The measuring mode (graphics/measure.h), with either window, and the logs.
    {.name = "GRAPHICS_MEASURE_FRAMES",
     .value = "N",
     .meaning = "the process ends as if the window were closed (status 0) right after the page shown as "
                "number N; the black page at opening is number 0",
     .take = [](Value v, Settings& s, Why why) { return frame_number(v, s.measuring.frames, why); }},
    {.name = "GRAPHICS_KEY_LOG",
     .value = "path",
     .meaning = "a line \"P C\" per code getch hands out, written at once: P the number of kbhit calls made "
                "so far, C the code; a program that polls once per frame thus logs the frame each code was "
                "read in",
     .opens_file = true,
     .take = [](Value v, Settings& s, Why why) {
         return writable_file("GRAPHICS_KEY_LOG", v, s.measuring.key_log, s, why);
     }},
    {.name = "GRAPHICS_MEASURE_LOG",
     .value = "path",
     .meaning = "a line per shown page (\"shown T C\") and per delay of 1 ms or more as it starts "
                "(\"pause T\"): T the monotonic clock (CLOCK_MONOTONIC on Linux), C the process's CPU time "
                "(user and system), both in nanoseconds; the lines are kept in memory and written when 1024 "
                "are waiting and when the process ends, also when it ends because the display was lost",
     .opens_file = true,
     .take = [](Value v, Settings& s, Why why) {
         return writable_file("GRAPHICS_MEASURE_LOG", v, s.measuring.log, s, why);
     }},
    {.name = "GRAPHICS_PICTURE_LOG",
     .value = "path",
     .meaning = "a line \"NAME: WHY\" per picture that readimagefile did not draw, written at once: the "
                "file name as the program gave it (control bytes as \\xHH) and why, such as \"cut short\", "
                "\"not a picture the kit reads\" or \"cannot be opened (No such file or directory)\"; a "
                "picture that draws writes nothing",
     .opens_file = true,
     .take = [](Value v, Settings& s, Why why) {
         return writable_file("GRAPHICS_PICTURE_LOG", v, s.picture_log, s, why);
     }},
    // The headless window's.
    {.name = "GRAPHICS_HEADLESS_KEYS",
     .value = "F:C,...",
     .meaning = "key code C (0 to 255) is typed right after shown frame F; F:C*N types it N times over; at "
                "most 16777216 codes in all",
     .headless_only = true,
     .take = [](Value v, Settings& s, Why why) { return key_script(v, s.headless_window.keys, why); }},
    {.name = "GRAPHICS_HEADLESS_CLOSE",
     .value = "F",
     .meaning = "the window is closed right after frame F",
     .headless_only = true,
     .take = [](Value v, Settings& s, Why why) { return frame_number(v, s.headless_window.close_after, why); }},
    {.name = "GRAPHICS_HEADLESS_PNG",
     .value = "folder",
     .meaning = "every shown page is saved as folder/frame-NNNNN.png; the folder must be there and writable; a "
                "picture that cannot be saved is said in one line, and none is saved after it",
     .headless_only = true,
     .take = [](Value v, Settings& s, Why why) { return writable_folder(v, s.headless_window.png_folder, why); }},
    {.name = "GRAPHICS_HEADLESS_FRAMES",
     .value = "path",
     .meaning = "every shown page is appended to the file (or FIFO, or /dev/fd/N) as a 32-bit width, a 32-bit "
                "height and width × height 0x00RRGGBB values, native byte order",
     .headless_only = true,
     .opens_file = true,
     .take = [](Value v, Settings& s, Why why) {
         return writable_file("GRAPHICS_HEADLESS_FRAMES", v, s.headless_window.frames, s, why);
     }},
};

// The number of single-byte insertions, deletions and replacements that
// make one name the other.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Why `name` is not a setting: the setting nearest to it, within a few edits,
// or that it is none of the kit's.
std::string no_such_setting(std::string_view name) {
    constexpr std::size_t kNear = 3;
    const Setting* nearest = nullptr;
    std::size_t best = kNear + 1;
    for (const Setting& setting : kTable) {
        const std::size_t d = edit_distance(name, setting.name);
        if (d < best) {
            best = d;
            nearest = &setting;
        }
    }
    if (nearest == nullptr) return "no such setting (not a setting of the kit)";
    return std::string("no such setting (did you mean ") + nearest->name + "?)";
}

// False, with the refusal in `error`, where the environment holds a
// GRAPHICS_ name that is no setting, with a value (empty is not set, as for
// a setting): the first of them in alphabetical order, so that the refusal
// is the same whatever the environment's order.
bool only_settings(std::string& error) {
    std::optional<std::string> stray;
    for (const std::string& name : os::environment_names()) {
        if (name.rfind(kPrefix, 0) != 0 || value_of(name.c_str()).empty()) continue;
        const bool known = std::any_of(std::begin(kTable), std::end(kTable),
                                       [&](const Setting& setting) { return name == setting.name; });
        if (!known && (!stray || name < *stray)) stray = name;
    }
    if (!stray) return true;
    error = refusal(stray->c_str(), value_of(stray->c_str()), no_such_setting(*stray));
    return false;
}

}  // namespace

std::span<const Setting> table() { return kTable; }

std::optional<Settings> read(WindowCheck known_window, std::string& error) {
    if (!only_settings(error)) return std::nullopt;
    Settings s;
    for (const bool files : {false, true}) {
        for (const Setting& setting : kTable) {
            if (setting.opens_file != files || (setting.headless_only && !s.headless)) continue;
            const std::string value = value_of(setting.name);
            if (value.empty()) continue;
            std::string why;
            if ((setting.take == window && !known_window(value, why)) || !setting.take(value, s, why)) {
                error = refusal(setting.name, value, why);
                return std::nullopt;
            }
        }
    }
    return s;
}

bool open_files(Settings& s, std::string& error) {
    for (const Named& named : s.files) {
        std::string why;
        if (!named.file->open(why)) {
            error = refusal(named.file->setting().c_str(), named.file->path(), "cannot be written (" + why + ")");
            return false;
        }
    }
    return true;
}

}  // namespace graphics::settings
