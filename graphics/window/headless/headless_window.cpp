// No window: for tests and recordings. Chosen with GRAPHICS_WINDOW=headless;
// its settings (graphics/settings.h) say where shown pages go, as a stream
// of raw frames or as PNG pictures, and which keys are typed and when the
// window is closed, counted in frames.
//
// Implements: show (each shown page is a frame, streamed or saved whole; a
// write that fails is said once, and that output ends: graphics/output.h),
// scripted key codes and a scripted close, waiting to a deadline. Does not:
// open a window or read a keyboard, hand out page memory, prepare pages, or
// repaint (nothing is ever lost); it keeps no screen, so it needs none of
// the screen's bookkeeping. Reads GRAPHICS_HEADLESS_FRAMES,
// GRAPHICS_HEADLESS_PNG, GRAPHICS_HEADLESS_KEYS and GRAPHICS_HEADLESS_CLOSE,
// through graphics/settings.cpp.
//
// A frame is a page shown: a repaint of a page the window already shows, with
// nothing new on it, is not a frame.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/os.h"
#include "window.h"
#include "window/headless/frame_stream.h"

namespace graphics {

namespace {

class HeadlessWindow final : public Window {
public:
    explicit HeadlessWindow(settings::Headless s)
        : frames_(std::move(s.frames)),
          png_folder_(std::move(s.png_folder)),
          keys_(std::move(s.keys)),
          close_after_(s.close_after) {}

    void show(const raster::Page& page) override {
        ++shown_;
        if (frames_ && frames_->stream()) write_frame(page);
        if (!png_folder_.empty()) save_png(page);
    }

    bool pump(KeyQueue& keys) override {
        // Keys due by now, in the order the script gives them among equal frames.
        for (const settings::ScriptedKey& key : keys_)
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
        sleep_until_reached(deadline);
        return true;
    }

private:
    // A write that fails (the reader went away, the disk is full) ends the
    // stream, and the program runs on.
    void write_frame(const raster::Page& page) {
        frame_stream::write(frames_->stream(), page.width(), page.height(), [&](int y) { return page.row(y); });
        frames_->flush();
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
        if (png_image_write_to_file(&image, (png_folder_ + name).c_str(), 0, rgb.data(), 0, nullptr)) return;
        // No more frames are saved: the folder would fail the same way again.
        say_write_failed("GRAPHICS_HEADLESS_PNG", png_folder_,
                         std::string(name + 1) + " was not saved (" + image.message + ")");
        png_folder_.clear();
    }

    settings::File frames_;
    std::string png_folder_;
    std::vector<settings::ScriptedKey> keys_;
    std::optional<long> close_after_;
    long shown_ = -1;      // the index of the last frame shown
    long delivered_ = -1;  // keys of frames up to here are in the queue
};

}  // namespace

std::unique_ptr<Window> open_headless_window(const WindowOptions&, settings::Headless headless, std::string&) {
    // A reader that closes its end of a pipe must not kill the program.
    if (headless.frames) os::ignore_broken_pipes();
    return std::make_unique<HeadlessWindow>(std::move(headless));
}

}  // namespace graphics
