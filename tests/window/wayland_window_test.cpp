// The animation binary in a real window on a Wayland compositor: weston, which
// scripts/with-weston runs in a window on a virtual X server, the program
// with WAYLAND_DISPLAY set and DISPLAY unset, so that no X server is within
// its reach. What weston shows is read back from that X server
// (WESTON_X_DISPLAY), and keys are typed there with xdotool, which weston
// hands on to the window it has given the keyboard: the frame shown exactly,
// wherever weston placed the window; the title the window asks for; keys,
// dead keys and Compose with the codes they give on X11; Esc and the close
// button of the window's frame ending the program with status 0 and nothing
// on standard error; the compositor going away ending it with one line and
// status 1. tests/CMakeLists.txt runs it under scripts/with-weston with the
// layout the keys need, the last case on a weston of its own, which it ends.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "picture/picture.h"
#include "raster.h"
#include "car_frames.h"
#include "support.h"
#include "typed_keys.h"

// Last: Xlib's macros (None, Bool, Status, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;
using support::describe;
using support::Ending;
using support::Image;

// How long to wait for anything the program or weston should do soon:
// generous, as weston draws in software on a machine the tests share.
constexpr auto kPatience = std::chrono::seconds(60);


// The X server weston's window is on, open until the process ends.
Display* weston_screen() {
    static Display* const display = [] {
        const char* name = std::getenv("WESTON_X_DISPLAY");
        return name != nullptr && *name != '\0' ? XOpenDisplay(name) : nullptr;
    }();
    return display;
}

// Where the window's drawing area lies on weston's screen, and the anchor of
// the car it shows.
struct Found {
    int left = 0, top = 0, anchor = 0;
};

class WaylandWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = weston_screen();
        ASSERT_NE(display_, nullptr) << "no X server with weston's window (WESTON_X_DISPLAY): run this test through "
                                        "scripts/with-weston, which starts both";
        ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "DISPLAY is set: the program would open its window on X";
        folder_.write("PGS_img01.jpg", pictures::encode_jpeg(support::fixture_background()));
        folder_.write("carro.bmp", pictures::encode_bmp(car_));
        folder_.write("carroM.bmp", pictures::encode_bmp(mask_, {.bits = 1}));
        graphics::raster::Page page(400, 400);
        ASSERT_TRUE(graphics::picture::draw_file(page, folder_.file("PGS_img01.jpg").c_str(), {0, 0, 400, 400}, [] {}))
            << "the fixture background does not decode";
        background_ = support::page_image(page);
    }

    // Starts the program in the folder of pictures, its standard error into
    // errors.txt there, with `changes` to its environment; settings that would
    // choose another window are left out.
    void start(std::map<std::string, std::string> changes = {}) {
        changes.emplace("GRAPHICS_WINDOW", "");
        changes.emplace("SDL_VIDEODRIVER", "");
        // Weston draws the pointer into its screen: it goes to the panel at
        // the top, which no window covers.
        point_at(1000, 4);
        program_ = std::make_unique<support::Process>(
            support::Command{.argv = {support::animation_binary()}, .env = std::move(changes), .folder = folder_.path(),
                             .errors = support::Stream::file(folder_.file("errors.txt"))});
    }

    // Weston's whole screen, as 0x00RRGGBB values; empty when it cannot be read.
    Image screenshot() const {
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, root, &attributes) == 0) return {};
        XImage* image = XGetImage(display_, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        Image shot(attributes.width, attributes.height);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) shot.at(x, y) = std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
        return shot;
    }

    // The part of `shot` from (left, top), 400 × 400.
    static Image drawing_area(const Image& shot, int left, int top) {
        Image area(400, 400);
        for (int y = 0; y < 400; ++y)
            std::copy_n(shot.pixels.begin() + std::ptrdiff_t(top + y) * shot.width + left, 400,
                        area.pixels.begin() + std::ptrdiff_t(y) * 400);
        return area;
    }

    // The frame at anchor x.
    Image compose(int x) const { return support::compose(background_, car_, mask_, x); }

    // The anchor whose car rows `area` shows exactly, or nothing.
    std::optional<int> anchor_of(const Image& area) const {
        for (int x = car_frames::kLowestAnchor; x <= car_frames::kHighestAnchor; ++x)
            if (car_frames::car_row_differences(area, 0, background_, car_, mask_, x, 1) == 0) return x;
        return std::nullopt;
    }

    // Where `shot` shows a whole frame of the animation, or nothing: the
    // background's top row is looked for anywhere on the screen, as weston
    // places windows as it likes.
    std::optional<Found> whole_frame_in(const Image& shot) const {
        for (int top = 0; top + 400 <= shot.height; ++top)
            for (int left = 0; left + 400 <= shot.width; ++left) {
                const auto row = shot.pixels.begin() + std::ptrdiff_t(top) * shot.width + left;
                if (!std::equal(row, row + 400, background_.pixels.begin())) continue;
                const Image area = drawing_area(shot, left, top);
                if (const auto x = anchor_of(area); x && area.pixels == compose(*x).pixels) return Found{left, top, *x};
            }
        return std::nullopt;
    }

    // Where the drawing area of the program's window is, once weston shows a
    // whole frame of the animation in it. Nothing, with a failure, when no
    // whole frame appears.
    std::optional<Found> wait_for_whole_frame() {
        const auto deadline = Clock::now() + kPatience;
        Image last;
        while (Clock::now() < deadline) {
            if (!program_->running()) {
                ADD_FAILURE() << "the program " << describe(program_->wait(kPatience))
                              << " before it showed a frame; standard error: " << errors();
                return std::nullopt;
            }
            last = screenshot();
            if (const auto found = whole_frame_in(last)) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        support::save_png(last, support::output_folder() + "/wayland_screen.png");
        ADD_FAILURE() << "weston never showed a whole frame of the animation (its screen last: wayland_screen.png in "
                      << support::output_folder() << "); standard error: " << errors();
        return std::nullopt;
    }

    // Runs an X client (xdotool) on weston's X server and waits for it.
    void on_weston_screen(const std::vector<std::string>& argv) {
        const Ending done = support::run({.argv = argv, .env = {{"DISPLAY", std::getenv("WESTON_X_DISPLAY")}}},
                                         kPatience)
                                .ending;
        EXPECT_TRUE(done.succeeded()) << argv[0] << " " << describe(done);
    }

    // Moves weston's pointer to (x, y) of its screen. Weston follows the X
    // pointer by its moves within weston's window alone, and takes its place
    // anew when it comes into the window: the X pointer leaves the window
    // first, to the X screen's bottom rows below it (scripts/with-weston).
    void point_at(int x, int y) {
        XWindowAttributes attributes;
        ASSERT_NE(XGetWindowAttributes(display_, DefaultRootWindow(display_), &attributes), 0);
        on_weston_screen({"xdotool", "mousemove", "--sync", "0", std::to_string(attributes.height - 1), "mousemove",
                          "--sync", std::to_string(x), std::to_string(y)});
    }

    // Waits for the program to end, which it must by itself with status 0.
    void expect_ends_with_status_zero() {
        const Ending ending = program_->wait(kPatience);
        EXPECT_TRUE(ending.succeeded()) << "the program " << describe(ending) << "; standard error: " << errors();
    }

    // A test's program is gone, and its window with it, before the next
    // test's starts: a frame left on the screen would be taken for the next
    // program's.
    void TearDown() override {
        if (program_ == nullptr) return;
        program_.reset();  // killed, where it still runs
        const auto deadline = Clock::now() + kPatience;
        while (whole_frame_in(screenshot()) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::string errors() const {
        std::ifstream in(folder_.file("errors.txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Display* display_ = nullptr;
    support::TempDir folder_;
    const Image car_ = support::fixture_car();
    const Image mask_ = support::fixture_mask();
    Image background_;
    std::unique_ptr<support::Process> program_;
};

// A whole frame, pixel for pixel, wherever weston put the window; later
// frames drive the car on; Esc ends the program, and nothing was written on
// standard error meanwhile (no line of SDL's or of the frame's library).
TEST_F(WaylandWindow, ShowsWholeFramesExactlyAndEndsWithStatusZeroOnEsc) {
    start();
    const auto found = wait_for_whole_frame();
    ASSERT_TRUE(found);
    const auto deadline = Clock::now() + kPatience;
    std::optional<int> later;
    while (Clock::now() < deadline && (!later || *later == found->anchor)) {
        later = anchor_of(drawing_area(screenshot(), found->left, found->top));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(later && *later != found->anchor) << "the car stayed at anchor " << found->anchor;
    on_weston_screen({"xdotool", "key", "Escape"});
    expect_ends_with_status_zero();
    EXPECT_EQ(errors(), "");
}

// The title the window asks the compositor for, as the protocol's log of
// the program's requests tells it (WAYLAND_DEBUG=client, on standard error).
TEST_F(WaylandWindow, AsksForItsTitle) {
    start({{"WAYLAND_DEBUG", "client"}});
    ASSERT_TRUE(wait_for_whole_frame());
    on_weston_screen({"xdotool", "key", "Escape"});
    expect_ends_with_status_zero();
    const std::string log = errors();
    const auto titled = log.rfind(".set_title(");
    ASSERT_NE(titled, std::string::npos) << "the window asked for no title";
    EXPECT_EQ(log.compare(titled, 30, ".set_title(\"Windows Graphics\")"), 0)
        << "the window's last title: " << log.substr(titled, log.find('\n', titled) - titled);
}

// Keys typed on a layout with dead keys and a Compose key give the codes they
// give on X11 (typed_keys.h), through the text SDL's Wayland driver composes;
// the last, Esc, ends the program. Weston takes the X server's layout, which
// tests/CMakeLists.txt sets.
TEST_F(WaylandWindow, KeysGiveTheCodesTheyGiveOnX11) {
    const std::string log = folder_.file("keys.log");
    // The locale names the Compose table SDL composes with.
    start({{"GRAPHICS_KEY_LOG", log}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(wait_for_whole_frame());
    std::string keys;
    const std::vector<int> expected =
        typed_keys::type_all([this](const std::vector<std::string>& argv) { on_weston_screen(argv); }, keys);
    expect_ends_with_status_zero();
    EXPECT_EQ(typed_keys::codes_in_key_log(log), expected) << "typed:" << keys;
}

// The close button of the window's frame, which SDL draws through libdecor
// where the compositor draws none (weston's frames are the client's own):
// a click there ends the program with status 0, as a compositor's close does
// (both reach SDL as the window's close). The button is the frame's last on
// the right, in the title bar 24 pixels high above the drawing area.
TEST_F(WaylandWindow, TheFramesCloseButtonEndsTheProgramWithStatusZero) {
    start();
    const auto found = wait_for_whole_frame();
    ASSERT_TRUE(found);
    ASSERT_GE(found->top, 24) << "the window has no title bar above its drawing area";
    // The frame may be drawn after the first frame of the animation is
    // shown: the click is made again until the program ends.
    const auto deadline = Clock::now() + kPatience;
    while (program_->running() && Clock::now() < deadline) {
        point_at(found->left + 383, found->top - 12);
        on_weston_screen({"xdotool", "click", "1"});
        const auto pause = Clock::now() + std::chrono::seconds(3);
        while (program_->running() && Clock::now() < pause) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    expect_ends_with_status_zero();
    EXPECT_EQ(errors(), "");
}

// The compositor goes away under the program (weston ended, as a session
// ends): the program says in one line that it lost the display and ends with
// status 1, as on an X server that goes away, not with the status 0 of a
// close the user asked for.
TEST_F(WaylandWindow, ALostCompositorEndsTheProgramWithOneLineAndStatus1) {
    const char* weston = std::getenv("WESTON_PID");
    ASSERT_TRUE(weston != nullptr && std::atoi(weston) > 0) << "WESTON_PID names no process (scripts/with-weston sets it)";
    start();
    ASSERT_TRUE(wait_for_whole_frame());
    ASSERT_EQ(::kill(pid_t(std::atoi(weston)), SIGTERM), 0) << "weston could not be ended";
    const Ending ending = program_->wait(kPatience);
    EXPECT_TRUE(ending.ended && ending.signal == 0 && ending.status == 1)
        << "the program " << describe(ending) << "; standard error: " << errors();
    EXPECT_EQ(errors(), "graphics: the display was lost: the connection to the Wayland compositor " +
                            std::string(std::getenv("WAYLAND_DISPLAY")) + " was broken\n");
}

}  // namespace
