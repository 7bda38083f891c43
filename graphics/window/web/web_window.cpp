// The window in a web browser (GRAPHICS_WINDOW=web, the default when the kit
// is built with emscripten): a canvas of the page the program runs in.
//
// Implements: the canvas (the page's element with the id "screen", or the
// module's `canvas`) at the drawing area's size, its backing store one pixel
// per page pixel; the title as the page's; pages in the program's own
// memory, and a copy of the screen in the canvas's RGBA layout, so that a
// show converts and puts only the part that may differ (graphics/screen.h's
// Book, narrowed down in the pause before the show) with one putImageData of
// that rectangle; keys from the page's keydown events and the text an input
// method composes in the window's own text field (web_keys.h; the field is
// web_window.js's); the module's graphicsClose (the page's Close button) as
// the window's close;
// pauses that give the browser its event loop (web_window.js's sleep, through
// Asyncify), never ending before their deadline on the kit's clock; a program
// that never pauses still lets the browser run: pump gives it the event loop
// once at least kYieldEvery has passed since it last had it. After each show
// the page's window.graphicsOnShow(frame, canvas), where it is a function, is
// called at once (web_window.js). Does not: lend pages (the canvas takes a
// copy at each putImageData), repaint (a canvas keeps what was put on it), or
// scale (the page's style makes the canvas sharp at any device pixel ratio).
// Reads no settings of its own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "screen.h"
#include "window.h"
#include "window/web/web_keys.h"

// web_window.js: what the page does for the window.
extern "C" {
// Takes the page's canvas for a window of width × height titled `title`;
// false where there is none (the program does not run in a page).
int graphics_web_open(int width, int height, const char* title);
// Puts the rectangle (x, y, w, h) of the RGBA pixels (width × height, row after
// row) on the canvas, then calls the page's hook with the frame's number.
void graphics_web_present(const unsigned char* pixels, int width, int height, int x, int y, int w, int h);
// The oldest event the page has queued: 0 for none; else its kind and
// modifiers as kEvent* bits, its key value or text in `text` (UTF-8, cut at
// `size` bytes with its terminating zero).
int graphics_web_next_event(char* text, int size);
// Whether the page closed the window since the last call.
int graphics_web_closed();
// Gives the browser its event loop for ms milliseconds (0: a turn), or less
// when a key or a close comes. The program's stack is unwound meanwhile and
// wound up again afterwards (Asyncify).
void graphics_web_sleep(int ms);
}

namespace graphics {

namespace {

// The bits graphics_web_next_event answers with (web_window.js gives the same).
enum : int {
    kEventKey = 1,
    kEventText = 2,
    kEventCtrl = 4,
    kEventAlt = 8,
    kEventNumpad = 16,
    kEventComposing = 32,
};

// A program that never pauses gives the browser its event loop at least this
// often, so that the tab stays alive and its keys and closes arrive.
constexpr auto kYieldEvery = std::chrono::milliseconds(25);

class WebWindow final : public Window {
public:
    WebWindow(int width, int height)
        : width_(width), height_(height), screen_(std::size_t(width) * std::size_t(height) * 4), book_(width, height) {}

    void show(const raster::Page& page) override {
        const screen::Area area = book_.to_present(page);
        if (!area.empty()) copy_rgba(page, area);
        graphics_web_present(screen_.data(), width_, height_, int(area.x), int(area.y), int(area.width),
                             int(area.height));
        book_.shown(page, area);
        shown_ = &page;
    }

    void prepare(const raster::Page& page) override {
        if (&page != shown_) book_.prepare(page);
    }

    bool pump(KeyQueue& keys) override {
        if (Clock::now() - last_yield_ >= kYieldEvery) sleep(0);
        return take_events(keys);
    }

    bool wait_until(Clock::time_point deadline, KeyQueue& keys, bool until_key) override {
        for (;;) {
            if (!take_events(keys)) return false;
            if (until_key && !keys.empty()) return true;
            const Clock::time_point now = Clock::now();
            if (now >= deadline) return true;
            // Whole milliseconds, rounded up: the clock decides when the wait
            // is over, and a timer never fires early by its own count.
            const double left = std::chrono::duration<double, std::milli>(deadline - now).count();
            sleep(int(std::min(1000.0, std::ceil(left))));
        }
    }

private:
    // The area of the page into the copy of the screen, as the canvas takes
    // pixels: R, G, B, A bytes, opaque.
    void copy_rgba(const raster::Page& page, const screen::Area& area) {
        for (std::int64_t y = area.y; y < area.y + area.height; ++y) {
            const raster::Pixel* from = page.row(int(y)) + area.x;
            auto* to = reinterpret_cast<std::uint32_t*>(screen_.data()) + std::size_t(y) * std::size_t(width_) +
                       std::size_t(area.x);
            for (std::int64_t x = 0; x < area.width; ++x) {
                const raster::Pixel p = from[x];
                // In memory, little-endian: R, G, B, then 0xFF.
                to[x] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
            }
        }
    }

    // The page's keys and closes since the last call.
    bool take_events(KeyQueue& keys) {
        char text[64];
        while (const int event = graphics_web_next_event(text, sizeof text)) {
            if (event & kEventText) {
                reader_.composed(text, keys);
                continue;
            }
            reader_.key_down({text, (event & kEventCtrl) != 0, (event & kEventAlt) != 0, (event & kEventNumpad) != 0,
                              (event & kEventComposing) != 0},
                             keys);
        }
        reader_.flush(keys);
        return !graphics_web_closed();
    }

    void sleep(int ms) {
        graphics_web_sleep(ms);
        last_yield_ = Clock::now();
    }

    int width_;
    int height_;
    std::vector<unsigned char> screen_;  // what the canvas shows, RGBA
    screen::Book book_;
    const raster::Page* shown_ = nullptr;
    web::KeyReader reader_;
    Clock::time_point last_yield_ = Clock::now();
};

}  // namespace

std::unique_ptr<Window> open_web_window(const WindowOptions& options, std::string& error) {
    if (!graphics_web_open(options.width, options.height, options.title.c_str())) {
        error = "no page to draw on: the web window needs a canvas with the id \"screen\" in the page the program "
                "runs in (GRAPHICS_WINDOW=headless shows none)";
        return nullptr;
    }
    return std::make_unique<WebWindow>(options.width, options.height);
}

}  // namespace graphics
