// The scale an X desktop enlarges programs by, from what it sets for them:
// the X11 part's, without Xlib, so that its rule is tested without a server.
//
// Implements: desktop_scale. Reads nothing itself: x11.cpp hands it GDK_SCALE
// and the server's resources.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "x11.h"

namespace graphics {

namespace {

// A whole number of decimal digits alone, or 0.
long whole_number(std::string_view text) {
    if (text.empty() || text.size() > 6) return 0;
    long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The value of the resource `name` in the resources' lines ("name:\tvalue"),
// or nothing.
std::optional<std::string_view> resource(std::string_view resources, std::string_view name) {
    while (!resources.empty()) {
        const std::size_t end = std::min(resources.find('\n'), resources.size());
        std::string_view line = resources.substr(0, end);
        resources.remove_prefix(std::min(end + 1, resources.size()));
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        if (line.substr(0, name.size()) != name) continue;
        line.remove_prefix(name.size());
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        if (line.empty() || line.front() != ':') continue;
        line.remove_prefix(1);
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && (blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
        return line;
    }
    return std::nullopt;
}

}  // namespace

int desktop_scale(const char* gdk_scale, const char* resources) {
    // GTK's own setting: a whole factor.
    if (gdk_scale != nullptr)
        if (const long k = whole_number(gdk_scale); k >= 1) return int(std::min<long>(k, 1000));
    // Xft.dpi, which desktops set for X11 programs, 96 at 100 %: its whole
    // factor, so that text enlarged alone (120) leaves the pages as they are.
    if (resources != nullptr)
        if (const auto dpi = resource(resources, "Xft.dpi")) {
            const std::string value(*dpi);
            char* end = nullptr;
            const double d = std::strtod(value.c_str(), &end);
            if (end != value.c_str() && *end == '\0' && d >= 96 && d < 96.0 * 1000) return int(d / 96);
        }
    return 1;
}

}  // namespace graphics
