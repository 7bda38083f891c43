// The operations of graphics.h as thin calls into the raster core, the picture
// module and the window backend, around the kit's one piece of global state.
#include "graphics.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "key_queue.h"
#include "kit_limits.h"
#include "measure.h"
#include "picture/picture.h"
#include "picture/picture_log.h"
#include "printable.h"
#include "raster.h"
#include "settings.h"
#include "window.h"

namespace graphics {
namespace {

constexpr int kPageCount = 4;
using limits::kMaxWindowSide;

struct Kit {
    std::vector<raster::Page> pages;  // made by initwindow, never moved after
    std::unique_ptr<Window> window;
    KeyQueue keys;
    int active = 0;
    int visual = 0;
    bool close_ends = true;
    // What the window shows now: which page, at which generation.
    int shown = -1;
    std::uint64_t shown_generation = 0;
    bool null_block_named = false;
    raster::FilledBlocks blocks;  // the blocks getimage filled
};

// The kit's state lives as long as the process and is never torn down: the
// window goes away with the process. Closing it from an exit handler could race
// with messages the window system still has in flight for it.
Kit& kit() {
    static Kit& state = *new Kit;
    return state;
}

bool valid_page(int page) { return page >= 0 && page < kPageCount; }

raster::Page* active_page() {
    Kit& k = kit();
    return k.pages.empty() ? nullptr : &k.pages[std::size_t(k.active)];
}

// The active page, about to be drawn on or read.
raster::Page* page_to_touch() {
    Kit& k = kit();
    raster::Page* page = active_page();
    if (page != nullptr && k.window) k.window->touching(*page);
    return page;
}

// The user closed the window: the process ends with status 0, as a program
// ends normally, unless the program asked for closes to be ignored.
void on_closed() {
    if (kit().close_ends) std::exit(0);
}

void pump() {
    Kit& k = kit();
    if (k.window && !k.window->pump(k.keys)) on_closed();
}

// Shows the visual page unless the window already shows it as it is now.
void show_visual() {
    Kit& k = kit();
    if (!k.window) return;
    const raster::Page& page = k.pages[std::size_t(k.visual)];
    if (k.shown == k.visual && k.shown_generation == page.generation()) return;
    k.window->show(page);
    // What changes from here on is what the window will have to put on screen.
    k.pages[std::size_t(k.visual)].clear_damage();
    k.shown = k.visual;
    k.shown_generation = page.generation();
    measure::shown();
}

void name_null_block(const char* operation) {
    Kit& k = kit();
    if (k.null_block_named) return;
    k.null_block_named = true;
    std::fprintf(stderr, "graphics: %s was given no image block (did its allocation fail?); it did nothing\n",
                 operation);
}

WindowOpener& window_opener() {
    static WindowOpener& opener = *new WindowOpener;
    return opener;
}

std::unique_ptr<Window> open_window(const WindowOptions& options, settings::Settings& chosen, std::string& error) {
    if (const WindowOpener& opener = window_opener()) return opener(options, error);
    const std::string_view name = chosen.window.empty() ? default_backend() : std::string_view(chosen.window);
    for (const Backend& backend : backends())
        if (backend.name == name) return backend.open(options, chosen, error);
    error = "this kit was built without its " + std::string(name) + " window (GRAPHICS_WINDOW=headless shows none)";
    return nullptr;
}

}  // namespace

void open_windows_with(WindowOpener open) { window_opener() = std::move(open); }

}  // namespace graphics

using namespace graphics;

int initwindow(int width, int height, const char* title, int left, int top, bool /*dbflag*/, bool closeflag) {
    Kit& k = kit();
    if (k.window) return 0;
    std::string error;
    if (width < 1 || height < 1 || width > kMaxWindowSide || height > kMaxWindowSide) {
        error = "a drawing area of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is outside 1 to " + std::to_string(kMaxWindowSide);
    } else {
        try {
            if (auto chosen = settings::read(known_window, error)) {
                // Window systems take titles in UTF-8 alone.
                WindowOptions options{width, height, valid_utf8(title ? title : ""), left, top};
                if (chosen->scale) options.scale = scaled::Scale{*chosen->scale, 100};
                k.window = open_window(options, *chosen, error);
                // The files the settings name are emptied only once the
                // window is open.
                if (k.window && !settings::open_files(*chosen, error)) k.window.reset();
                if (k.window) {
                    measure::start(std::move(chosen->measuring));
                    picture::log_to(std::move(chosen->picture_log));
                }
            }
            if (k.window) {
                k.pages.reserve(kPageCount);
                for (int i = 0; i < kPageCount; ++i)
                    k.pages.emplace_back(width, height, k.window->page_memory(width, height));
            }
        } catch (const std::bad_alloc&) {
            error = "not enough memory for its pages";
            k.pages.clear();
            k.window.reset();
        }
    }
    if (!k.window) {
        std::fprintf(stderr, "graphics: cannot open the window: %s\n", error.c_str());
        std::exit(1);
    }
    k.close_ends = closeflag;
    k.active = k.visual = 0;
    show_visual();
    pump();
    return 0;
}

void setactivepage(int page) {
    if (valid_page(page)) kit().active = page;
}

void setvisualpage(int page) {
    if (!valid_page(page)) return;
    kit().visual = page;
    show_visual();
    pump();
}

void swapbuffers() {
    Kit& k = kit();
    k.visual = k.active;
    k.active ^= 1;  // the other page of the pair 0-1 or 2-3
    show_visual();
    pump();
}

void cleardevice() {
    if (raster::Page* page = active_page()) page->fill(BLACK);
}

void readimagefile(const char* filename, int left, int top, int right, int bottom) {
    raster::Page* page = page_to_touch();
    if (page == nullptr) return;
    // The decoder reports progress every few rows; handling the window's
    // events once every few milliseconds keeps it as responsive at a fraction
    // of the cost.
    Clock::time_point next_pump = Clock::now();
    const picture::Outcome drawn = picture::draw_file(*page, filename, {left, top, right, bottom}, [&next_pump] {
        const Clock::time_point now = Clock::now();
        if (now < next_pump) return;
        next_pump = now + std::chrono::milliseconds(4);
        pump();
    });
    // The caller hears nothing; the picture log, where it is set, says why.
    if (!drawn) picture::log_not_drawn(filename, drawn.why);
}

unsigned int imagesize(int left, int top, int right, int bottom) {
    return raster::block_size({left, top, right, bottom});
}

void getimage(int left, int top, int right, int bottom, void* block) {
    if (block == nullptr) return name_null_block("getimage");
    const raster::Page* page = page_to_touch();
    if (page == nullptr) return;
    const raster::Rect rect{left, top, right, bottom};
    raster::capture(*page, rect, block);
    kit().blocks.filled(block, raster::block_size(rect));
}

void putimage(int left, int top, const void* block, int op) {
    if (block == nullptr) return name_null_block("putimage");
    raster::Page* page = page_to_touch();
    const auto view = kit().blocks.view(block);
    const auto mode = raster::op_from_int(op);
    if (page != nullptr && view && mode) raster::put(*page, left, top, *view, *mode);
}

void delay(int ms) {
    Kit& k = kit();
    if (ms <= 0) {  // no pause: what a pause does first, and no waiting
        show_visual();
        pump();
        return;
    }
    measure::pause();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    if (!k.window) {
        sleep_until_reached(deadline);
        return;
    }
    show_visual();  // drawing on the shown page appears at the latest here
    // The page drawn in this frame is shown when the pause is over: copying it
    // for the window now takes that work off the frame's time.
    if (k.active != k.visual) k.window->prepare(k.pages[std::size_t(k.active)]);
    // A close that is ignored does not cut the pause short.
    while (!k.window->wait_until(deadline, k.keys, false)) on_closed();
}

int kbhit() {
    Kit& k = kit();
    measure::polled();
    show_visual();
    pump();
    return k.keys.empty() ? 0 : 1;
}

int getch() {
    Kit& k = kit();
    if (!k.window) return 0;
    show_visual();
    pump();
    while (k.keys.empty()) {
        if (!k.window->wait_until(Clock::now() + std::chrono::seconds(1), k.keys, true)) on_closed();
    }
    const int code = k.keys.pop();
    measure::taken(code);
    return code;
}
