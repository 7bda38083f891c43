// No window: for tests and recordings. Chosen with GRAPHICS_WINDOW=headless;
// the rest of its settings come from the environment too:
//
//   GRAPHICS_HEADLESS_FRAMES=path  every shown page is appended to the file (or
//                                  FIFO, or /dev/fd/N) as a 32-bit width, a
//                                  32-bit height and width × height 0x00RRGGBB
//                                  values, native byte order
//   GRAPHICS_HEADLESS_PNG=folder   every shown page is saved as
//                                  folder/frame-NNNNN.png
//   GRAPHICS_HEADLESS_KEYS=F:C,... key code C is typed right after shown
//                                  frame F (the black page at opening is
//                                  frame 0); F:C*N types it N times over
//   GRAPHICS_HEADLESS_CLOSE=F      the window is closed right after frame F
//
// A frame is a page shown: a repaint of a page the window already shows, with
// nothing new on it, is not a frame.
#include <png.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "window.h"

namespace graphics {

namespace {

struct ScriptedKey {
    long frame;
    int code;
    long times;
};

// At most this many codes in a whole script, so that a script cannot make
// the window take unbounded time or memory; well past the key queue's bound.
constexpr long kMaxScriptedCodes = 1L << 24;

// Parses a whole decimal number; nothing for anything else.
std::optional<long> parse_number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    try {
        const long value = std::stol(text, &used);
        if (used != text.size() || value < 0) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
        const auto code = parse_number(item.substr(colon + 1, star == std::string::npos ? std::string::npos : star - colon - 1));
        const auto times = star == std::string::npos ? std::optional<long>(1) : parse_number(item.substr(star + 1));
        if (!frame || !code || *code > 255 || !times || *times > kMaxScriptedCodes - codes) return std::nullopt;
        codes += *times;
        keys.push_back({*frame, int(*code), *times});
        at = end + 1;
    }
    return keys;
}

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class HeadlessWindow final : public Window {
public:
    HeadlessWindow(std::FILE* frames, std::string png_folder, std::vector<ScriptedKey> keys,
                   std::optional<long> close_after)
        : frames_(frames), png_folder_(std::move(png_folder)), keys_(std::move(keys)), close_after_(close_after) {}
    ~HeadlessWindow() override {
        if (frames_) std::fclose(frames_);
    }

    void show(const raster::Page& page) override {
        ++shown_;
        if (frames_) write_frame(page);
        if (!png_folder_.empty()) save_png(page);
    }

    bool pump(KeyQueue& keys) override {
        // Keys due by now, in the order the script gives them among equal frames.
        for (const ScriptedKey& key : keys_)
            if (key.frame > delivered_ && key.frame <= shown_)
                for (long i = 0; i < key.times; ++i) keys.push(key.code);
        delivered_ = shown_;
        if (close_after_ && shown_ >= *close_after_) {
            close_after_.reset();  // reported once
            return false;
        }
        return true;
    }

    bool wait_until(Clock::time_point deadline, KeyQueue& keys, bool until_key) override {
        if (!pump(keys)) return false;
        // Keys arrive only with frames, and no frame is shown while waiting.
        if (until_key && !keys.empty()) return true;
        std::this_thread::sleep_until(deadline);
        return true;
    }

private:
    void write_frame(const raster::Page& page) {
        const std::uint32_t size[2] = {std::uint32_t(page.width()), std::uint32_t(page.height())};
        bool ok = std::fwrite(size, sizeof size, 1, frames_) == 1;
        for (int y = 0; ok && y < page.height(); ++y)
            ok = std::fwrite(page.row(y), sizeof(raster::Pixel), std::size_t(page.width()), frames_) ==
                 std::size_t(page.width());
        ok = ok && std::fflush(frames_) == 0;
        if (!ok) {  // the reader went away: stop writing, go on running
            std::fclose(frames_);
            frames_ = nullptr;
        }
    }

    void save_png(const raster::Page& page) {
        std::vector<unsigned char> rgb(std::size_t(page.width()) * std::size_t(page.height()) * 3);
        unsigned char* out = rgb.data();
        for (int y = 0; y < page.height(); ++y) {
            const raster::Pixel* row = page.row(y);
            for (int x = 0; x < page.width(); ++x) {
                *out++ = static_cast<unsigned char>(row[x] >> 16);
                *out++ = static_cast<unsigned char>(row[x] >> 8);
                *out++ = static_cast<unsigned char>(row[x]);
            }
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(page.width());
        image.height = png_uint_32(page.height());
        image.format = PNG_FORMAT_RGB;
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05ld.png", shown_);
        png_image_write_to_file(&image, (png_folder_ + name).c_str(), 0, rgb.data(), 0, nullptr);
    }

    std::FILE* frames_;
    std::string png_folder_;
    std::vector<ScriptedKey> keys_;
    std::optional<long> close_after_;
    long shown_ = -1;      // the index of the last frame shown
    long delivered_ = -1;  // keys of frames up to here are in the queue
};

}  // namespace

std::unique_ptr<Window> open_headless_window(const WindowOptions&, std::string& error) {
    const auto keys = parse_keys(setting("GRAPHICS_HEADLESS_KEYS"));
    if (!keys) {
        error = "GRAPHICS_HEADLESS_KEYS is not a list of frame:code or frame:code*times items";
        return nullptr;
    }
    std::optional<long> close_after;
    if (const std::string close = setting("GRAPHICS_HEADLESS_CLOSE"); !close.empty()) {
        close_after = parse_number(close);
        if (!close_after) {
            error = "GRAPHICS_HEADLESS_CLOSE is not a frame number";
            return nullptr;
        }
    }
    std::FILE* frames = nullptr;
    if (const std::string path = setting("GRAPHICS_HEADLESS_FRAMES"); !path.empty()) {
        frames = std::fopen(path.c_str(), "wb");
        if (frames == nullptr) {
            error = "cannot write frames to " + path;
            return nullptr;
        }
        // A reader that closes its end of a pipe must not kill the program.
        std::signal(SIGPIPE, SIG_IGN);
    }
    return std::make_unique<HeadlessWindow>(frames, setting("GRAPHICS_HEADLESS_PNG"), *keys, close_after);
}

}  // namespace graphics
