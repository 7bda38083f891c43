// The animation binary in a real window on an X server: the window's title
// (and a title that is not UTF-8), size and place, the frame it shows (at the
// precision of the display's pixels), a key turning the car round, a flood of
// typed keys, keys typed on a layout with dead keys, Ctrl and Alt with keys,
// the window hidden, moved, covered and made larger, a drawing area larger
// than the screen, a picture that is a socket, the ways it is asked to end
// (Esc, a window manager's close, Alt+F4, signals), the X server going away,
// a display without true colour, a server without RANDR and a 32-bit visual.
//
// With WINDOWS_ANIMATION naming the Windows build's animation.exe, the program
// the tests start is that one, under Wine on the same X server (WINEPREFIX and
// the rest set by scripts/with-wine); tests/CMakeLists.txt runs the cases that
// hold for it (window_wine_test).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "picture/picture.h"
#include "raster.h"
#include "car_frames.h"
#include "support.h"
#include "typed_keys.h"
#include "x11_window.h"

// Last: Xlib's macros (None, Bool, Status, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;
using support::Image;

// How long to wait for anything the program should do soon: generous, since
// the tests may share the machine with many others.
constexpr auto kPatience = std::chrono::seconds(20);

using car_frames::kCarTop;
using car_frames::kHighestAnchor;
using car_frames::kLowestAnchor;

// The default Xlib error handler ends the process. Requests about a window
// that is not mapped yet, or has just gone, fail harmlessly here instead: the
// caller sees the failed result and tries again.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

using support::describe;
using support::Ending;

// A process the test started; killed when the object goes if it still runs.
class Child : public support::Process {
public:
    // Runs argv (argv[0] looked up in PATH unless it holds a slash) in `folder`
    // with standard input from /dev/null and, unless `errors` is empty,
    // standard error into that file. Settings that would choose another window
    // (the kit's headless one, another SDL video driver) are left out of the
    // environment, so that the program opens its real X window.
    // `changes` are made to the environment as support::Command's are.
    explicit Child(const std::vector<std::string>& argv, const std::string& folder = "",
                   const std::string& errors = "", std::map<std::string, std::string> changes = {})
        : Process(command(argv, folder, errors, std::move(changes))) {}

private:
    static support::Command command(const std::vector<std::string>& argv, const std::string& folder,
                                    const std::string& errors, std::map<std::string, std::string> changes) {
        changes.emplace("GRAPHICS_WINDOW", "");
        changes.emplace("SDL_VIDEODRIVER", "");
        return {.argv = argv, .env = std::move(changes), .folder = folder,
                .errors = errors.empty() ? support::Stream::inherit() : support::Stream::file(errors)};
    }
};

// The picture the kit draws for the background: the JPEG file decoded and
// stretched over the rectangle 0, 0, 400, 400 of a 400 × 400 page.
bool decode_background(const std::string& path, Image& out) {
    graphics::raster::Page page(400, 400);
    if (!graphics::picture::draw_file(page, path.c_str(), {0, 0, 400, 400}, [] {})) return false;
    out = support::page_image(page);
    return true;
}

// The anchors seen, the latest 60 of them.
std::string history_text(const std::vector<int>& anchors) {
    std::ostringstream s;
    const std::size_t from = anchors.size() > 60 ? anchors.size() - 60 : 0;
    if (from > 0) s << " ...";
    for (std::size_t i = from; i < anchors.size(); ++i) s << ' ' << anchors[i];
    return s.str();
}

// The animation the tests start: the Windows build's animation.exe where
// WINDOWS_ANIMATION names it, or else this build's.
std::string animation_under_test() {
    const char* windows = std::getenv("WINDOWS_ANIMATION");
    return windows != nullptr && *windows != '\0' ? windows : support::animation_binary();
}

bool testing_windows_program() { return animation_under_test() != support::animation_binary(); }

// The program of the largest window (tests/support/large_window.cpp) for the
// program under test: the Windows build's lies in its tests/ folder, next to
// the folder of its animation.exe.
std::string large_window_under_test() {
    if (!testing_windows_program()) return support::from_tests_folder(LARGE_WINDOW_BINARY);
    std::string path = animation_under_test();
    for (int i = 0; i < 2; ++i) path.erase(std::min(path.size(), path.find_last_of('/')));
    return path + "/tests/large_window.exe";
}

// Windows titled as the program's that no program of the tests made, lying
// under every other window at the corner where the program's window opens:
// one naming no process and one naming another (this one), as a window left
// by an earlier program might. A test that took a window by its title alone
// would find one of these, which show nothing but black.
void leave_windows_of_the_same_title(Display* display) {
    const Atom pid_property = XInternAtom(display, "_NET_WM_PID", False);
    for (const long owner : {0L, long(::getpid())}) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;  // no window manager moves or frames it
        attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
        const Window decoy = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 400, 400, 0, CopyFromParent,
                                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                           &attributes);
        XStoreName(display, decoy, "Windows Graphics");
        if (owner != 0)
            XChangeProperty(display, decoy, pid_property, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&owner), 1);
        XMapWindow(display, decoy);
        XLowerWindow(display, decoy);
    }
    XSync(display, False);
}

// The connection all the tests share, open until the process ends: an X
// server that loses its last client resets itself and refuses connections for
// a moment, which would catch the next test's connection. The windows of
// leave_windows_of_the_same_title last as long.
Display* x_server() {
    static Display* const display = [] {
        const auto deadline = Clock::now() + kPatience;
        Display* d = XOpenDisplay(nullptr);
        // A server just started may take a moment to answer; without a
        // DISPLAY there is none to wait for.
        const char* named = std::getenv("DISPLAY");
        while (d == nullptr && named != nullptr && *named != '\0' && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            d = XOpenDisplay(nullptr);
        }
        if (d != nullptr) {
            XSetErrorHandler(ignore_x_error);
            leave_windows_of_the_same_title(d);
        }
        return d;
    }();
    return display;
}

// The left and top sizes of the frame a window manager drew around the
// window (_NET_FRAME_EXTENTS), or 0 and 0 where there is none.
std::pair<int, int> frame_extents(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    std::pair<int, int> result{0, 0};
    if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4) {
        const auto* values = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
        result = {int(values[0]), int(values[2])};
    }
    if (data) XFree(data);
    return result;
}

// Gives the window the keyboard, as a window manager would on a click.
void focus(Display* display, Window window) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

// Whether a window manager runs on the X server (_NET_SUPPORTING_WM_CHECK).
bool window_manager_runs(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool managed = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                            &type, &format, &count, &after, &data) == Success &&
                         count == 1;
    if (data != nullptr) XFree(data);
    return managed;
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = x_server();
        ASSERT_NE(display_, nullptr) << "no X server to talk to (DISPLAY is unset or wrong): run this test "
                                        "through scripts/with-x-server, which starts one";

        folder_.write("PGS_img01.jpg", pictures::encode_jpeg(support::fixture_background()));
        folder_.write("carro.bmp", pictures::encode_bmp(car_));
        folder_.write("carroM.bmp", pictures::encode_bmp(mask_, {.bits = 1}));
        ASSERT_TRUE(decode_background(folder_.file("PGS_img01.jpg"), background_))
            << "the fixture background does not decode";
        // The program decodes with the same code, so a decoder that lost the
        // picture would go unseen in the window: the expected background must
        // stay close to the picture the JPEG was made from.
        const Image fixture = support::fixture_background();
        double difference = 0;
        for (std::size_t i = 0; i < fixture.pixels.size(); ++i)
            for (int shift : {0, 8, 16})
                difference += std::abs(int(fixture.pixels[i] >> shift & 0xFF) -
                                       int(background_.pixels[i] >> shift & 0xFF));
        ASSERT_LT(difference / double(fixture.pixels.size() * 3), 4.0)
            << "the decoded background is far from the picture it was made from";
    }

    // Starts the program (the animation under test unless another is named)
    // in the folder of pictures, with `changes` to its environment, and waits
    // for its window titled "Windows Graphics" to be on screen. With a
    // `prefix`, the program is run by that command (one that runs it in the
    // same process, such as nsenter); a Windows program is run by wine.
    void start(const std::map<std::string, std::string>& changes = {},
               const std::string& program = animation_under_test(), std::vector<std::string> prefix = {}) {
        for (std::string& word : support::command_of(program)) prefix.push_back(std::move(word));
        const auto scale = changes.find("GRAPHICS_SCALE");
        const double k = std::atof(scale != changes.end() ? scale->second.c_str() : screen_scale().c_str());
        side_ = int(std::lround(400 * std::max(k, 1.0)));
        fold_ = side_ % 400 == 0 ? side_ / 400 : 0;
        program_ = std::make_unique<Child>(prefix, folder_.path(), folder_.file("errors.txt"), changes);
        window_ = wait_for_window(*program_, "errors.txt");
        ASSERT_NE(window_, None);
        // Screenshots are read through the window's visual.
        XWindowAttributes attributes;
        ASSERT_NE(XGetWindowAttributes(display_, window_, &attributes), 0);
        ASSERT_TRUE(attributes.visual->c_class == TrueColor || attributes.visual->c_class == DirectColor)
            << "the window's visual is not true colour";
        precision_ = 0;
        int channel = 0;
        for (const unsigned long mask :
             {attributes.visual->red_mask, attributes.visual->green_mask, attributes.visual->blue_mask}) {
            ASSERT_NE(mask, 0u) << "a colour channel of the window's visual has no bits";
            channels_[channel] = {std::countr_zero(mask), std::popcount(mask)};
            ASSERT_EQ(mask >> channels_[channel].shift, (1ul << channels_[channel].bits) - 1)
                << "a colour channel's bits are not next to each other";
            const int kept = std::min(channels_[channel].bits, 8);
            precision_ |= std::uint32_t(0xFF >> (8 - kept) << (8 - kept)) << (16 - 8 * channel);
            ++channel;
        }
    }

    // A colour as the window can show it: each channel to its visual's
    // precision, the bits it has no space for cleared.
    std::uint32_t at_precision(std::uint32_t colour) const { return colour & precision_; }
    Image at_precision(Image image) const {
        for (std::uint32_t& pixel : image.pixels) pixel = at_precision(pixel);
        return image;
    }

    // The window titled "Windows Graphics" of a program, once it is on
    // screen; `errors` is the file of the folder its standard error goes to.
    // None, with a failure, when none appears.
    Window wait_for_window(Child& program, const std::string& errors) {
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            if (!program.running()) {
                ADD_FAILURE() << "the program " << describe(program.wait(kPatience))
                              << " before its window appeared; standard error: " << text_of(errors);
                return None;
            }
            const Window window =
                support::find_window(display_, DefaultRootWindow(display_), "Windows Graphics", program.pid());
            if (window != None) return window;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no window titled \"Windows Graphics\" appeared; standard error: " << text_of(errors);
        return None;
    }

    // Types each row of keys with one xdotool (with `changes` to its
    // environment), skipping rows a window manager that runs may take; then
    // waits for the program to end, as an Esc last makes it, and checks that
    // its key log `log` shows the rows' codes, in order.
    void expect_codes_of_keys(const std::vector<typed_keys::Typed>& rows, const std::string& log,
                              const std::map<std::string, std::string>& changes = {}) {
        std::vector<int> expected;
        std::string keys;
        for (const typed_keys::Typed& row : rows) {
            if (row.window_manager_key && !testing_windows_program() && window_manager_runs(display_)) continue;
            std::vector<std::string> argv{"xdotool", "key"};
            argv.insert(argv.end(), row.keys.begin(), row.keys.end());
            const Ending done = Child(argv, "", "", changes).wait(kPatience);
            EXPECT_TRUE(done.ended && done.status == 0) << "xdotool " << describe(done);
            expected.insert(expected.end(), row.codes.begin(), row.codes.end());
            for (const std::string& key : row.keys) keys += " " + key;
        }
        const Ending ending = program_->wait(kPatience);
        EXPECT_TRUE(ending.ended && ending.signal == 0 && ending.status == 0)
            << "the program " << describe(ending) << "; standard error: " << program_errors();
        EXPECT_EQ(typed_keys::codes_in_key_log(log), expected) << "typed:" << keys;
    }

    // Waits until the program has written `text` on standard error.
    void wait_for_message(const std::string& text) { wait_for_message(*program_, "errors.txt", text); }

    // Waits until a program has written `text` on its standard error, which
    // goes to the file `errors` of the folder.
    void wait_for_message(Child& program, const std::string& errors, const std::string& text) {
        const auto deadline = Clock::now() + kPatience;
        while (text_of(errors).find(text) == std::string::npos && Clock::now() < deadline) {
            ASSERT_TRUE(program.running()) << "the program " << describe(program.wait(kPatience));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(text_of(errors).find(text), std::string::npos) << "the program never wrote \"" << text << "\"";
    }

    // The rectangle of the window (the program's unless another is named)
    // from (left, top), width × height, as colour values at the visual's
    // precision: a channel of more than 8 bits gives its top 8, one of fewer
    // gives them as the top bits of 8. An empty picture when the server cannot
    // give them.
    //
    // Where the window shows the pages at a whole factor k, the rectangle is
    // in the pages' pixels, and each of its pixels is the k × k square of the
    // window that shows it: its colour where the square is of one colour,
    // else kNoSquare, which is no colour.
    static constexpr std::uint32_t kNoSquare = 0xFF000000;
    Image screenshot(int left, int top, int width, int height, Window window = None) {
        const int k = std::max(fold_, 1);
        XImage* image = XGetImage(display_, window != None ? window : window_, left * k, top * k, unsigned(width * k),
                                  unsigned(height * k), AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        const auto colour_at = [&](int x, int y) {
            const unsigned long pixel = XGetPixel(image, x, y);
            std::uint32_t colour = 0;
            for (const auto& [shift, bits] : channels_) {
                const unsigned long value = pixel >> shift & ((1ul << bits) - 1);
                colour = colour << 8 | std::uint32_t(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
            }
            return colour;
        };
        Image shot(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t colour = colour_at(x * k, y * k);
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i)
                        if (colour_at(x * k + i, y * k + j) != colour) shot.at(x, y) = kNoSquare;
                if (shot.at(x, y) != kNoSquare) shot.at(x, y) = colour;
            }
        XDestroyImage(image);
        return shot;
    }
    // Rows top to top + height - 1 of the page's part of the window.
    Image screenshot(int top, int height, Window window = None) { return screenshot(0, top, 400, height, window); }

    // How many pixels of the car's rows of `shot` (its row 0 being window row
    // `top`) differ from the frame at anchor x; counting stops at `enough`.
    int car_row_differences(const Image& shot, int top, int x, int enough) const {
        return car_frames::car_row_differences(shot, top, background_, car_, mask_, x, enough, precision_);
    }

    // The anchor of the frame whose car rows `shot` shows exactly, or nothing.
    std::optional<int> anchor_of(const Image& shot, int top) const {
        if (shot.width != 400 || shot.height < kCarTop - top + car_.height) return std::nullopt;
        for (int x = kLowestAnchor; x <= kHighestAnchor; ++x)
            if (car_row_differences(shot, top, x, 1) == 0) return x;
        return std::nullopt;
    }

    // The anchor shown now, read from the car's rows alone; nothing while the
    // window shows no frame of the animation.
    std::optional<int> shown_anchor() { return anchor_of(screenshot(kCarTop, car_.height), kCarTop); }

    // Waits for the window to show a frame of the animation; `anchor` is its anchor.
    void wait_for_animation(int& anchor) {
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            ASSERT_TRUE(program_->running()) << "the program " << describe(program_->wait(kPatience))
                                             << "; standard error: " << program_errors();
            if (const auto x = shown_anchor()) {
                anchor = *x;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const Image shot = screenshot(0, 400);
        FAIL() << "the window never showed the car at any anchor from " << kLowestAnchor << " to " << kHighestAnchor
               << "; " << closest_frame(shot);
    }

    // Waits for the window to show a whole frame of the animation: the
    // background everywhere with the masked car at the anchor its rows tell.
    void wait_for_whole_frame(const std::string& when) {
        const auto deadline = Clock::now() + kPatience;
        Image last;
        std::optional<int> last_anchor;
        while (Clock::now() < deadline) {
            ASSERT_TRUE(program_->running()) << "the program " << describe(program_->wait(kPatience))
                                             << "; standard error: " << program_errors();
            const Image shot = screenshot(0, 400);
            if (const auto x = anchor_of(shot, 0)) {
                if (shot.pixels == compose(*x).pixels) return;
                last = shot;
                last_anchor = x;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (last_anchor)
            EXPECT_TRUE(support::same_pixels(compose(*last_anchor), last,
                                             "window frame " + when + " at anchor " + std::to_string(*last_anchor)));
        else
            ADD_FAILURE() << "the window never showed the car at any anchor " << when << "; "
                          << closest_frame(screenshot(0, 400));
    }

    // Waits for the next anchor different from `anchor` and puts it there.
    void next_anchor(int& anchor) {
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            ASSERT_TRUE(program_->running()) << "the program " << describe(program_->wait(kPatience))
                                             << "; standard error: " << program_errors();
            if (const auto x = shown_anchor(); x && *x != anchor) {
                anchor = *x;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the car stayed at anchor " << anchor;
    }

    // Compares `shot` with the frame closest to it and leaves both pictures in
    // the output folder; tells what differs.
    std::string closest_frame(const Image& shot) const {
        if (shot.width != 400 || shot.height != 400) return "no screenshot could be taken";
        int best = kLowestAnchor, fewest = -1;
        for (int x = kLowestAnchor; x <= kHighestAnchor; ++x) {
            const int d = car_row_differences(shot, 0, x, 1 << 30);
            if (fewest < 0 || d < fewest) best = x, fewest = d;
        }
        return support::same_pixels(compose(best), shot, "window frame closest to anchor " + std::to_string(best))
            .message();
    }

    // A background that takes a while to load: a 6000 × 4000 progressive JPEG.
    void write_large_background() {
        folder_.write("PGS_img01.jpg", support::slow_background_jpeg());
    }

    // The frame at anchor x as the window can show it.
    Image compose(int x) const { return at_precision(support::compose(background_, car_, mask_, x)); }

    std::string program_errors() const { return text_of("errors.txt"); }

    // What a file of the folder holds, or "(nothing)".
    std::string text_of(const std::string& name) const {
        std::ifstream in(folder_.file(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str().empty() ? "(nothing)" : text.str();
    }

    // The scale the screen shows programs at, as the test's environment gives
    // it (WINDOW_SCALE, set by tests/CMakeLists.txt beside the server's own
    // setting of it), such as "2" or "1.5"; "1" where it is not set.
    static std::string screen_scale() {
        const char* scale = std::getenv("WINDOW_SCALE");
        return scale != nullptr && *scale != '\0' ? scale : "1";
    }

    // The window's drawing area once the program has shown its first page:
    // at a whole factor a whole frame of the animation, at a fractional one
    // (where the window's pixels are filtered, not squares) the window at its
    // size with the sky drawn at its top-left corner.
    void wait_for_first_show() {
        if (fold_ > 0) return wait_for_whole_frame("at first");
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            ASSERT_TRUE(program_->running()) << "the program " << describe(program_->wait(kPatience))
                                             << "; standard error: " << program_errors();
            XWindowAttributes attributes;
            XImage* corner = XGetImage(display_, window_, 0, 0, 1, 1, AllPlanes, ZPixmap);
            const bool drawn = corner != nullptr && XGetPixel(corner, 0, 0) != 0;
            if (corner != nullptr) XDestroyImage(corner);
            if (drawn && XGetWindowAttributes(display_, window_, &attributes) && attributes.width == side_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the window never showed a page at its size, " << side_ << " x " << side_;
    }

    Display* display_ = nullptr;
    support::TempDir folder_;
    const Image car_ = support::fixture_car();
    const Image mask_ = support::fixture_mask();
    Image background_;
    std::unique_ptr<Child> program_;
    Window window_ = None;
    // Where each of red, green and blue lies in the window's pixels, and the
    // bits of a colour value the window keeps.
    struct Channel {
        int shift = 0;
        int bits = 8;
    };
    Channel channels_[3] = {{16, 8}, {8, 8}, {0, 8}};
    std::uint32_t precision_ = 0xFFFFFF;
    // The side of the window's drawing area, the pages' 400 at the screen's
    // scale, and that scale where it is a whole factor, else 0.
    int side_ = 400;
    int fold_ = 1;
};

// The drawing area is the pages' 400 × 400 at the screen's scale.
TEST_F(RealWindow, OpensTitledWindowOfItsSizeAtScreenCorner) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The kit may move the window once it knows the frame's size; by the first
    // frame of the animation it has had its chance.
    int anchor = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));

    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display_, window_, &attributes), 0);
    EXPECT_EQ(attributes.width, side_);
    EXPECT_EQ(attributes.height, side_);
    // The window's outer corner: the drawing area's place on the screen less
    // the frame a window manager put around it, if any. The kit moves the
    // window once the frame is known, so allow it a moment.
    int x = -1, y = -1;
    const auto deadline = Clock::now() + kPatience;
    do {
        Window child = None;
        ASSERT_TRUE(XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child));
        const auto [left, top] = frame_extents(display_, window_);
        x -= left;
        y -= top;
        if (x == 0 && y == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// The window's title, as UTF-8 (_NET_WM_NAME) and in WM_NAME, and its drawing
// area: the window the program draws in is 400 × 400 at the screen's scale
// (800 × 800 at 200 %), a whole frame fills it, and the window manager is
// told it can be made neither smaller nor larger.
TEST_F(RealWindow, IsTitledAndItsDrawingAreaIsThePagesAtTheScreensScaleAndCannotBeResized) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(wait_for_first_show());

    const Atom net_wm_name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display_, window_, net_wm_name, 0, 0, False, AnyPropertyType, &type, &format,
                                 &count, &after, &data),
              Success);
    if (data != nullptr) XFree(data);
    EXPECT_EQ(type, XInternAtom(display_, "UTF8_STRING", False)) << "_NET_WM_NAME is not UTF-8 text";
    EXPECT_EQ(support::text_property(display_, window_, net_wm_name), "Windows Graphics");
    EXPECT_EQ(support::text_property(display_, window_, XA_WM_NAME), "Windows Graphics");

    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display_, window_, &attributes), 0);
    EXPECT_EQ(attributes.width, side_);
    EXPECT_EQ(attributes.height, side_);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display_, window_, &hints, &supplied), 0) << "the window has no size hints";
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize))
        << "the window's least and greatest sizes are not given";
    EXPECT_EQ(std::tuple(hints.min_width, hints.min_height, hints.max_width, hints.max_height),
              std::tuple(side_, side_, side_, side_));
}

// GRAPHICS_SCALE=1 shows the pages as they are on any screen: a drawing area
// of 400 × 400, each page pixel one of the window's.
TEST_F(RealWindow, AScaleOf1ShowsThePagesAsTheyAre) {
    ASSERT_NO_FATAL_FAILURE(start({{"GRAPHICS_SCALE", "1"}}));
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("at first"));
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display_, window_, &attributes), 0);
    EXPECT_EQ(std::pair(attributes.width, attributes.height), std::pair(400, 400));
}

// A title that is not UTF-8 (Latin-1, say) still titles the window: in UTF-8,
// its bad bytes replaced by U+FFFD.
TEST_F(RealWindow, ATitleThatIsNotUtf8StillTitlesTheWindow) {
    program_ = std::make_unique<Child>(support::command_of(PAGE_FLIPS_BINARY), folder_.path(),
                                       folder_.file("errors.txt"),
                                       std::map<std::string, std::string>{{"PAGE_FLIPS_TITLE", "Caf\xE9"}});
    ASSERT_NO_FATAL_FAILURE(wait_for_message("shown"));
    const Window window = support::find_window(display_, DefaultRootWindow(display_), "Caf\xEF\xBF\xBD", program_->pid());
    ASSERT_NE(window, None) << "no window of the program's titled \"Caf\\xEF\\xBF\\xBD\"";
    EXPECT_EQ(support::text_property(display_, window, XInternAtom(display_, "_NET_WM_NAME", False)),
              "Caf\xEF\xBF\xBD");
}

// The whole window: the background as the kit decodes it everywhere, with the
// masked car at one anchor.
TEST_F(RealWindow, ShowsBackgroundWithMaskedCar) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("at first"));
}

// The pages a process shares with the X server: its shared mappings at least
// a page in size, SysV segments (by number) and memory files.
struct SharedPages {
    std::vector<long> segments;  // the numbers of the SysV segments
    int memory_files = 0;
};

SharedPages shared_pages_of(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const unsigned long page_bytes = 400 * 400 * 4;
    SharedPages pages;
    std::string line;
    while (std::getline(maps, line)) {
        // from-to perms offset device inode path; a SysV segment's inode is
        // its number.
        unsigned long from = 0, to = 0, inode = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s %*s %*s %lu", &from, &to, perms, &inode) != 4 ||
            to - from < page_bytes || perms[3] != 's')
            continue;
        if (line.find(" /SYSV") != std::string::npos) pages.segments.push_back(long(inode));
        if (line.find(" /memfd:") != std::string::npos) ++pages.memory_files;
    }
    return pages;
}

bool has_shared_memory_extension(Display* display) {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, "MIT-SHM", &opcode, &event, &error);
}

// On a server of this machine with the MIT-SHM extension the server reads the
// four pages where they are drawn, and the window keeps no buffer of its own:
// four shared pages of a page's size, in memory files passed to the server
// where it takes file descriptors, else in SysV segments. Without the
// extension there are none, and the frame is as right (the tests above, on
// such a server).
struct SharingCase {
    const char* name;
    std::string (*program)();
    std::map<std::string, std::string> changes;
    int segments, memory_files;  // with the extension
};

void PrintTo(const SharingCase& c, std::ostream* out) { *out << c.name; }

class Sharing : public RealWindow, public ::testing::WithParamInterface<SharingCase> {};

TEST_P(Sharing, PagesAreSharedWithTheServerWhereItHasTheExtension) {
    const SharingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.changes, c.program()));
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("at first"));
    const bool extension = has_shared_memory_extension(display_);
    const SharedPages pages = shared_pages_of(program_->pid());
    EXPECT_EQ(pages.segments.size(), extension ? std::size_t(c.segments) : 0u)
        << (extension ? "with" : "without") << " MIT-SHM";
    EXPECT_EQ(pages.memory_files, extension ? c.memory_files : 0) << (extension ? "with" : "without") << " MIT-SHM";
}

INSTANTIATE_TEST_SUITE_P(
    RealWindow, Sharing,
    ::testing::Values(SharingCase{"InMemoryFilesWhereTheServerTakesDescriptors", support::animation_binary, {}, 0, 4},
                      // MIT-SHM 1.1: no file descriptors.
                      SharingCase{"InSysVSegmentsWhereItTakesNone", support::faults_binary, {{"SHM_MINOR_VERSION", "1"}}, 4,
                                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// The SysV segments made by a process that are still there.
std::vector<long> segments_made_by(pid_t pid) {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the names of the columns
    std::vector<long> found;
    while (std::getline(table, line)) {
        // key shmid perms size cpid ...
        long key = 0, id = 0, perms = 0, size = 0, creator = 0;
        std::istringstream fields(line);
        if (fields >> key >> id >> perms >> size >> creator && creator == pid) found.push_back(id);
    }
    return found;
}

// Whatever ends the program, no SysV segment outlives it, though a segment is
// only freed with the process once it is marked for removal: a signal that
// lands just after the segment is made, or just after the program has
// attached it, leaves nothing behind.
struct LandingCase {
    const char* name;
    const char* raise_after;  // as RAISE_AFTER takes it
    int signal;
};

void PrintTo(const LandingCase& c, std::ostream* out) { *out << c.name; }

class SignalWhileASegmentIsMade : public RealWindow, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(SignalWhileASegmentIsMade, LeavesNoSegmentBehind) {
    const LandingCase& c = GetParam();
    if (!has_shared_memory_extension(display_)) GTEST_SKIP() << "the server has no MIT-SHM: no segment is made";
    Child program({support::faults_binary()}, folder_.path(), folder_.file("errors.txt"),
                  {{"SHM_MINOR_VERSION", "1"}, {"RAISE_AFTER", c.raise_after}});
    const Ending ending = program.wait(kPatience);
    const std::vector<long> left = segments_made_by(program.pid());
    for (long id : left) ::shmctl(int(id), IPC_RMID, nullptr);  // not to be left by the test either
    EXPECT_TRUE(ending.ended && ending.signal == c.signal)
        << "the program " << describe(ending) << "; standard error: " << program_errors();
    EXPECT_TRUE(left.empty()) << left.size() << " segment(s) made by the program outlived it";
}

INSTANTIATE_TEST_SUITE_P(RealWindow, SignalWhileASegmentIsMade,
                         ::testing::Values(LandingCase{"InterruptOnceMade", "shmget:2", SIGINT},
                                           LandingCase{"HangUpOnceMade", "shmget:1", SIGHUP},
                                           LandingCase{"TerminateOnceAttached", "shmat:15", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// What can happen to a window on a desktop while the program runs. After each,
// the program runs on and the window shows a whole frame of the animation
// again, and then the car drives on.
struct Disturbance {
    const char* name;
    void (*before)(Display* display, Window window);  // hides, covers or moves it
    void (*after)(Display* display, Window window);   // lets it be seen again, if needed
};

void PrintTo(const Disturbance& c, std::ostream* out) { *out << c.name; }

// A window of the test's own over the program's; the window manager leaves it
// alone (override-redirect), as it would a menu.
Window cover = None;

class Disturbed : public RealWindow, public ::testing::WithParamInterface<Disturbance> {};

TEST_P(Disturbed, TheWindowShowsAWholeFrameAgainAndTheCarDrivesOn) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("before"));
    GetParam().before(display_, window_);
    XSync(display_, False);
    // A few frames pass while the window cannot be seen, or after the move.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(program_->running()) << "the program " << describe(program_->wait(kPatience))
                                     << "; standard error: " << program_errors();
    if (GetParam().after) GetParam().after(display_, window_);
    XSync(display_, False);
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("afterwards"));
    int anchor = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));
    ASSERT_NO_FATAL_FAILURE(next_anchor(anchor));
    EXPECT_EQ(program_errors(), "(nothing)");
}

INSTANTIATE_TEST_SUITE_P(
    RealWindow, Disturbed,
    ::testing::Values(
        // Minimised and restored (without a window manager the request to
        // minimise is not acted on; the restore maps it either way).
        Disturbance{"MinimisedAndRestored",
                    [](Display* d, Window w) { XIconifyWindow(d, w, DefaultScreen(d)); },
                    [](Display* d, Window w) { XMapRaised(d, w); }},
        // Taken off the screen and put back.
        Disturbance{"UnmappedAndMapped", [](Display* d, Window w) { XUnmapWindow(d, w); },
                    [](Display* d, Window w) { XMapRaised(d, w); }},
        // Moved elsewhere on the screen.
        Disturbance{"Moved", [](Display* d, Window w) { XMoveWindow(d, w, 300, 200); }, nullptr},
        // Covered whole by another window, which then goes away.
        Disturbance{"CoveredAndUncovered",
                    [](Display* d, Window) {
                        XSetWindowAttributes attributes{};
                        attributes.override_redirect = True;
                        attributes.background_pixel = WhitePixel(d, DefaultScreen(d));
                        cover = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1024, 768, 0, CopyFromParent, InputOutput,
                                              CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
                        XMapRaised(d, cover);
                    },
                    [](Display* d, Window) {
                        XDestroyWindow(d, cover);
                        cover = None;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The window puts on screen only what differs from what it shows: a page
// shown again after another must lose everything the other page showed, even
// where it did not change itself.
TEST_F(RealWindow, APageShownAgainLeavesNothingOfThePageShownBetween) {
    ASSERT_NO_FATAL_FAILURE(start({}, PAGE_FLIPS_BINARY));
    ASSERT_NO_FATAL_FAILURE(wait_for_message("shown"));
    EXPECT_TRUE(support::same_pixels(Image(400, 400, 0), screenshot(0, 400), "page 0 shown again"));
}

// A clear of the shown page is on screen by the next pause, though the clear
// itself writes no pixel until they are next reached.
TEST_F(RealWindow, AClearOfTheShownPageReachesTheScreen) {
    ASSERT_NO_FATAL_FAILURE(start({{"PAGE_FLIPS", "clear"}}, PAGE_FLIPS_BINARY));
    ASSERT_NO_FATAL_FAILURE(wait_for_message("cleared"));
    EXPECT_TRUE(support::same_pixels(Image(400, 400, 0), screenshot(0, 400), "page 1 cleared"));
}

// A window manager that ignores the window's size hints may make it larger
// than its page: all of the window outside the page is black, whatever the
// screen showed there before, once it has grown and in the frames after.
TEST_F(RealWindow, AWindowMadeLargerIsBlackOutsideThePage) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("before"));
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(display_, window_, &root, &parent, &children, &count), 0);
    if (children != nullptr) XFree(children);
    if (parent != root) GTEST_SKIP() << "a window manager frames the window and keeps it at the size it asks for";

    // White on screen where the window grows, from a window of the test's own
    // under it.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
    const Window under = XCreateWindow(display_, root, 0, 0, 800, 600, 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
    struct Removed {
        Display* display;
        Window window;
        ~Removed() {
            XDestroyWindow(display, window);
            XSync(display, False);
        }
    } const removed{display_, under};
    XMapWindow(display_, under);
    XLowerWindow(display_, under);
    XSync(display_, False);
    XResizeWindow(display_, window_, 600, 500);
    XSync(display_, False);
    XWindowAttributes grown;
    ASSERT_NE(XGetWindowAttributes(display_, window_, &grown), 0);
    ASSERT_TRUE(grown.width == 600 && grown.height == 500) << "the window is " << grown.width << " x " << grown.height;

    const Image right(200, 500, 0), below(400, 100, 0);
    const auto outside_is_black = [&](const std::string& when) {
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline && (screenshot(400, 0, 200, 500).pixels != right.pixels ||
                                           screenshot(0, 400, 400, 100).pixels != below.pixels))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(support::same_pixels(right, screenshot(400, 0, 200, 500), "right of the page " + when));
        EXPECT_TRUE(support::same_pixels(below, screenshot(0, 400, 400, 100), "below the page " + when));
    };
    outside_is_black("once the window grew");
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("once the window grew"));
    int anchor = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));
    ASSERT_NO_FATAL_FAILURE(next_anchor(anchor));
    ASSERT_NO_FATAL_FAILURE(next_anchor(anchor));
    outside_is_black("in later frames");
}

// The car is watched frame by frame; the key goes when the car has at least 200
// pixels to go before its turning point, so that the turn the key makes stands
// apart from the turns at the ends of the track.
TEST_F(RealWindow, KeyTurnsTheCarRound) {
    ASSERT_NO_FATAL_FAILURE(start());
    int before = 0, now = 0, next = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_animation(before));
    now = before;
    ASSERT_NO_FATAL_FAILURE(next_anchor(now));
    next = now;
    ASSERT_NO_FATAL_FAILURE(next_anchor(next));
    std::vector<int> seen{before, now, next};
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
        const bool right = before < now && now < next, left = before > now && now > next;
        if ((right && next >= 90 && next <= 200) || (left && next >= 200 && next <= 310)) break;
        ASSERT_LT(Clock::now(), deadline) << "the car never drove through the middle; anchors:" << history_text(seen);
        before = now;
        now = next;
        ASSERT_NO_FATAL_FAILURE(next_anchor(next));
        seen.push_back(next);
    }
    int direction = next > now ? 1 : -1;

    focus(display_, window_);
    Child key({"xdotool", "key", "a"});

    // Turns at the ends of the track may come first if the key is slow to arrive.
    std::optional<int> turned_at;
    int last = next;
    const auto turn_deadline = Clock::now() + kPatience;
    while (!turned_at && Clock::now() < turn_deadline) {
        ASSERT_NO_FATAL_FAILURE(next_anchor(next));
        seen.push_back(next);
        const int way = next > last ? 1 : -1;
        if (way != direction) {
            if (last >= 20 && last <= 380) turned_at = last;
            direction = way;
        }
        last = next;
    }
    ASSERT_TRUE(turned_at) << "the car did not turn round after the key; anchors:" << history_text(seen);

    // One key, one turn: the car goes on the new way until near the end.
    for (int i = 0; i < 10 && next >= 20 && next <= 380; ++i) {
        ASSERT_NO_FATAL_FAILURE(next_anchor(next));
        seen.push_back(next);
        ASSERT_EQ(next > last ? 1 : -1, direction)
            << "the car turned again after the key's turn at " << *turned_at << "; anchors:" << history_text(seen);
        last = next;
    }
    const Ending typed = key.wait(kPatience);
    EXPECT_TRUE(typed.ended && typed.status == 0) << "xdotool " << describe(typed);
    EXPECT_TRUE(program_->running()) << "a key other than Esc ended the program";
}

// A flood of keys typed as fast as xdotool can send them, an Esc behind them:
// the kit's key log must show every code, in order, one per frame (one per
// poll of the program's loop), and then the Esc, which ends the program.
TEST_F(RealWindow, AFloodOfTypedKeysIsReadCodeByCodeOnePerFrameAndAnEscBehindItEnds) {
    // xdotool presses and releases each key at once, through XTest, without
    // modifiers for these keys; the server's key repeat, which would add codes
    // for a press held long on a busy machine, is off while it types.
    XAutoRepeatOff(display_);
    XSync(display_, False);
    struct Typed {
        const char* key;
        int code;
    };
    const Typed kinds[] = {{"a", 97}, {"1", 49}, {"space", 32}, {"Return", 13}, {"Left", 75}};
    constexpr int kCodes = 2000;
    std::vector<std::string> argv{"xdotool", "key", "--delay", "0"};
    std::vector<int> expected;
    for (int i = 0; i < kCodes; ++i) {
        argv.push_back(kinds[i % 5].key);
        expected.push_back(kinds[i % 5].code);
    }
    argv.push_back("Escape");
    expected.push_back(27);

    const std::string log = folder_.file("keys.log");
    ASSERT_NO_FATAL_FAILURE(start({{"GRAPHICS_KEY_LOG", log}}));
    int anchor = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));
    focus(display_, window_);
    const Ending typed = Child(argv).wait(kPatience);
    XAutoRepeatOn(display_);
    XSync(display_, False);
    EXPECT_TRUE(typed.ended && typed.status == 0) << "xdotool " << describe(typed);
    // The program reads one code per frame of at least 10 ms.
    const Ending ending = program_->wait(kPatience + std::chrono::milliseconds(50 * kCodes));
    EXPECT_TRUE(ending.ended && ending.signal == 0 && ending.status == 0)
        << "the program " << describe(ending) << "; standard error: " << program_errors();

    std::vector<int> codes;
    long previous = 0, gaps = 0;
    for (const auto& [poll, code] : typed_keys::read_key_log(log)) {
        if (!codes.empty() && poll != previous + 1) ++gaps;
        codes.push_back(code);
        previous = poll;
    }
    EXPECT_EQ(codes.size(), expected.size()) << "codes typed and codes read differ in number";
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(gaps, 0) << "codes were not read one per frame";
}

// A drawing area larger than the screen is the size asked for all the same:
// what lies past the screen is not seen, as on any window system that lets a
// window be larger than its screen (Windows keeps a window within the screen
// unless the window allows more).
TEST_F(RealWindow, AWindowLargerThanTheScreenHasTheDrawingAreaAsked) {
    ASSERT_NO_FATAL_FAILURE(start({}, large_window_under_test()));
    ASSERT_NO_FATAL_FAILURE(wait_for_message("opened"));
    const Screen* screen = DefaultScreenOfDisplay(display_);
    ASSERT_LT(WidthOfScreen(screen), 8192) << "the screen is as large as the window";
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display_, window_, &attributes), 0);
    EXPECT_EQ(attributes.width, 8192);
    EXPECT_EQ(attributes.height, 8192);
}

// The Windows program under Wine with no X server to show its window on ends
// with one line that says so, not only that a DLL did not start.
TEST_F(RealWindow, WithoutAnXServerTheWindowsProgramSaysSoOnOneLine) {
    if (!testing_windows_program()) GTEST_SKIP() << "the Linux program's line is program_test's";
    for (const char* display : {"", ":9999"}) {
        Child program(support::command_of(animation_under_test()), folder_.path(), folder_.file("errors.txt"),
                      {{"DISPLAY", display}});
        const Ending ending = program.wait(kPatience);
        EXPECT_TRUE(ending.ended && ending.signal == 0 && ending.status == 1) << "the program " << describe(ending);
        const std::string errors = text_of("errors.txt");
        EXPECT_EQ(errors.rfind("graphics: cannot open the window: ", 0), 0u) << errors;
        EXPECT_NE(errors.find("no X server at DISPLAY"), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

// A picture whose name is a socket draws nothing, and the picture log says
// why in words on either system: under Wine too, whose Windows answers with
// an error code it has no text for (433).
TEST_F(RealWindow, APictureThatIsASocketIsLoggedWithAReasonInWords) {
    const std::string path = folder_.file("carro.bmp");
    ASSERT_EQ(std::remove(path.c_str()), 0);
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) GTEST_SKIP() << "the folder's name is too long for a socket's";
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    struct Closed {
        int socket;
        ~Closed() { ::close(socket); }
    } closed{socket};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const std::string log = folder_.file("pictures.log");
    ASSERT_NO_FATAL_FAILURE(start({{"GRAPHICS_PICTURE_LOG", log}}));
    std::string line;
    for (const auto deadline = Clock::now() + kPatience; line.empty() && Clock::now() < deadline;) {
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("carro.bmp", 0) == 0) line = l;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Linux names the socket; Wine answers an error code it has no text for,
    // which the kit says in words.
    if (!testing_windows_program()) {
        EXPECT_EQ(line, "carro.bmp: not a regular file");
    }
    const std::string opening = "carro.bmp: cannot be opened (";
    ASSERT_TRUE(!testing_windows_program() || line.rfind(opening, 0) == 0) << "the picture log's line: " << line;
    EXPECT_EQ(line.find_first_of("0123456789"), std::string::npos) << "the reason is a number: " << line;
}

// Ctrl and Alt with keys, as the kit's key rule gives them on every window
// system: Ctrl with punctuation the code of the key's unshifted character
// (Ctrl+[ 91 and not Esc's 27, which would end the program), Ctrl+Enter and
// Ctrl+Backspace their keys' codes, Alt with a key the code it gives without
// Alt (Alt+Space too); Alt or F10 pressed alone leaves the next key the
// program's. The Esc at the end ends the program, so every code before it was
// read.
TEST_F(RealWindow, CtrlAndAltWithKeysGiveTheCodesOfTheKeyRule) {
    XAutoRepeatOff(display_);  // a key held long on a busy machine would repeat
    XSync(display_, False);
    const std::string log = folder_.file("keys.log");
    ASSERT_NO_FATAL_FAILURE(start({{"GRAPHICS_KEY_LOG", log}}));
    int anchor = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));
    focus(display_, window_);
    expect_codes_of_keys(
        {
            {{"ctrl+bracketleft", "ctrl+shift+2", "ctrl+backslash", "ctrl+bracketright", "ctrl+shift+minus"},
             {91, 50, 92, 93, 45}},
            {{"ctrl+a", "ctrl+Return", "ctrl+BackSpace"}, {1, 13, 8}},
            {{"alt+a", "alt+shift+b", "alt+1", "alt+Up"}, {97, 66, 49, 72}},
            {{"alt", "a"}, {97}},
            {{"F10", "a"}, {68, 97}},
            // Alt+Space too, which a window manager on X may take for its
            // window menu, and which on Windows is the program's.
            {{"alt+space"}, {32}, true},
            {{"Escape"}, {27}},
        },
        log);
    XAutoRepeatOn(display_);
    XSync(display_, False);
}

// The ways the program is asked to end, each while the car is driving.
struct EndCase {
    const char* name;
    void (*ask)(Display* display, Window window);
    // Why this way does not end the program here, or nullptr where it does.
    const char* (*not_here)(Display* display) = nullptr;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

void type_keys(Display* display, Window window, const char* keys) {
    focus(display, window);
    const Ending typed = Child({"xdotool", "key", keys}).wait(kPatience);
    EXPECT_TRUE(typed.ended && typed.status == 0) << "xdotool " << describe(typed);
}

void type_escape(Display* display, Window window) { type_keys(display, window, "Escape"); }

// What a window manager does when the user clicks the close button of a window
// that takes part in WM_DELETE_WINDOW, as the window must say it does. Wine
// makes it the Windows program's close (SC_CLOSE, then WM_CLOSE).
void close_as_window_manager(Display* display, Window window) {
    EXPECT_TRUE(support::takes_part_in_delete(display, window))
        << "the window does not list WM_DELETE_WINDOW in WM_PROTOCOLS";
    support::send_close(display, window);
}

// Alt+F4: the window's own close on Windows, and on X a window manager's key
// for its close.
void type_alt_f4(Display* display, Window window) { type_keys(display, window, "alt+F4"); }

const char* alt_f4_not_here(Display* display) {
    if (testing_windows_program()) return nullptr;
    return window_manager_runs(display) ? nullptr : "on X, Alt+F4 is a window manager's key, and none runs";
}

const EndCase kEsc{"Esc", type_escape};
const EndCase kWindowManagerClose{"WindowManagerClose", close_as_window_manager};
const EndCase kAltF4{"AltF4", type_alt_f4, alt_f4_not_here};

class ProgramEnds : public RealWindow, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnds, WithStatusZeroWhenAsked) {
    if (GetParam().not_here)
        if (const char* why = GetParam().not_here(display_)) GTEST_SKIP() << why;
    ASSERT_NO_FATAL_FAILURE(start());
    // The car's place is read from squares of one colour: at a fractional
    // scale the window showing a page is enough.
    int anchor = 0;
    if (fold_ > 0)
        ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));
    else
        ASSERT_NO_FATAL_FAILURE(wait_for_first_show());
    GetParam().ask(display_, window_);
    const Ending ending = program_->wait(kPatience);
    EXPECT_TRUE(ending.ended && ending.signal == 0 && ending.status == 0)
        << "the program " << describe(ending) << "; standard error: " << program_errors();
}

INSTANTIATE_TEST_SUITE_P(RealWindow, ProgramEnds, ::testing::Values(kEsc, kWindowManagerClose, kAltF4),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C in the terminal, a kill and a hang-up end the program as they end any
// console program: by the signal itself, not by a status of its own, both
// while a large background loads and while the car drives.
class Signals : public RealWindow, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(Signals, EndTheProgramAsAConsoleProgram) {
    const auto [signal, while_loading] = GetParam();
    if (while_loading) write_large_background();
    ASSERT_NO_FATAL_FAILURE(start());
    int anchor = 0;
    if (!while_loading) {
        ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));
    }
    ::kill(program_->pid(), signal);
    const Ending ending = program_->wait(kPatience);
    EXPECT_TRUE(ending.ended && ending.signal == signal)
        << "the program " << describe(ending) << "; standard error: " << program_errors();
    EXPECT_EQ(program_errors(), "(nothing)");
}

INSTANTIATE_TEST_SUITE_P(RealWindow, Signals,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP), ::testing::Values(false, true)),
                         [](const auto& info) {
                             const int signal = std::get<0>(info.param);
                             const std::string name = signal == SIGINT ? "Interrupt" : signal == SIGTERM ? "Terminate" : "HangUp";
                             return name + (std::get<1>(info.param) ? "WhileThePicturesLoad" : "WhileTheCarDrives");
                         });

// A close while a large background is still decoding ends the program at once
// with status 0: the window keeps being served during the decode.
class CloseWhileThePicturesLoad : public RealWindow, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CloseWhileThePicturesLoad, EndsWithStatusZero) {
    if (GetParam().not_here)
        if (const char* why = GetParam().not_here(display_)) GTEST_SKIP() << why;
    write_large_background();
    ASSERT_NO_FATAL_FAILURE(start());
    GetParam().ask(display_, window_);
    const Ending ending = program_->wait(kPatience);
    EXPECT_TRUE(ending.ended && ending.signal == 0 && ending.status == 0)
        << "the program " << describe(ending) << "; standard error: " << program_errors();
    EXPECT_EQ(program_errors(), "(nothing)");
}

INSTANTIATE_TEST_SUITE_P(RealWindow, CloseWhileThePicturesLoad, ::testing::Values(kWindowManagerClose, kAltF4),
                         [](const auto& info) { return std::string(info.param.name); });

// An X server of the test's own, which it can take away from the program.
class XServer {
public:
    // Starts Xvfb on the first free display number, which it reports, with a
    // screen of `screen` (width x height x depth); with `own_ipc_namespace`,
    // in an IPC namespace of its own (unshare --ipc).
    // `options` are more of its options, such as "-extension", "RANDR".
    explicit XServer(const char* screen = "640x480x24", bool own_ipc_namespace = false,
                     const std::vector<std::string>& options = {})
        : server_({.argv = command(screen, own_ipc_namespace, options), .output = support::Stream::null(),
                   .errors = support::Stream::null(), .pipes = {3}}) {
        std::string digits;
        const auto deadline = Clock::now() + kPatience;
        while (digits.find('\n') == std::string::npos && server_.await(3, deadline)) {
            char c[16];
            const ssize_t got = ::read(server_.pipe(3), c, sizeof c);
            if (got <= 0) break;
            digits.append(c, std::size_t(got));
        }
        if (const auto end = digits.find('\n'); end != std::string::npos) name_ = std::string(":").append(digits, 0, end);
    }

    // The display name, such as ":1"; empty when the server did not start.
    const std::string& name() const { return name_; }
    pid_t pid() const { return server_.pid(); }

    // Ends the server with `signal` and waits until it has gone.
    void stop(int signal) {
        server_.send(signal);
        server_.wait(std::chrono::steady_clock::duration::max());
    }

private:
    static std::vector<std::string> command(const char* screen, bool own_ipc_namespace,
                                            const std::vector<std::string>& options) {
        std::vector<std::string> xvfb{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
        xvfb.insert(xvfb.end(), options.begin(), options.end());
        // unshare runs the server in its own process.
        if (own_ipc_namespace) xvfb.insert(xvfb.begin(), {"unshare", "--ipc"});
        return xvfb;
    }

    support::Process server_;  // killed when the object goes
    std::string name_;
};

// The X server going away, at two moments and in two ways: the program ends
// with status 1 and one line of the kit's own, not Xlib's, and the measuring
// log holds the pages shown until then.
struct LostCase {
    const char* name;
    bool while_loading;  // else while the car drives
    int signal;          // what ends the server
};

void PrintTo(const LostCase& c, std::ostream* out) { *out << c.name; }

class LostDisplay : public RealWindow, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostDisplay, EndsTheProgramWithOneLineAndStatus1) {
    const LostCase& c = GetParam();
    XServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    if (c.while_loading) write_large_background();
    display_ = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display_, nullptr) << "cannot reach the test's own X server " << server.name();
    ASSERT_NO_FATAL_FAILURE(start({{"DISPLAY", server.name()}, {"GRAPHICS_MEASURE_LOG", folder_.file("measure.log")}}));
    int anchor = 0;
    if (!c.while_loading) {
        ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));
    }
    // The test lets go of the server before it goes, so only the program loses it.
    XCloseDisplay(display_);
    display_ = x_server();
    server.stop(c.signal);

    const Ending ending = program_->wait(kPatience);
    EXPECT_TRUE(ending.ended && ending.signal == 0 && ending.status == 1) << "the program " << describe(ending);
    const std::string errors = program_errors();
    EXPECT_EQ(errors.rfind("graphics: the display was lost: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    // The black page at opening and the frames of the car. (While the
    // pictures load, the server may go before the first page is shown.)
    if (!c.while_loading) {
        const std::string log = text_of("measure.log");
        EXPECT_EQ(log.rfind("shown ", 0), 0u) << log;
        EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 3) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(RealWindow, LostDisplay,
                         ::testing::Values(LostCase{"ServerEndedWhileTheCarDrives", false, SIGTERM},
                                           LostCase{"ServerKilledWhileTheCarDrives", false, SIGKILL},
                                           LostCase{"ServerKilledWhileThePicturesLoad", true, SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

// On an X server without RANDR, which SDL asks for as its video starts,
// nothing is said: not libX11's line, nor one of the kit's, since the window
// needs none of it.
TEST_F(RealWindow, OnAServerWithoutRandrNothingIsSaid) {
    XServer server("640x480x24", false, {"-extension", "RANDR"});
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    display_ = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display_, nullptr) << "cannot reach the test's own X server " << server.name();
    ASSERT_NO_FATAL_FAILURE(start({{"DISPLAY", server.name()}}));
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("without RANDR"));
    EXPECT_EQ(program_errors(), "(nothing)");
    // The program goes before the server, and the test lets go of it.
    program_.reset();
    XCloseDisplay(display_);
    display_ = x_server();
}

// On a 32-bit visual (ARGB, whose alpha a compositor blends the window by),
// the window is opaque: every pixel put on it has all its alpha bits set,
// and the frame shows as on any other visual.
TEST_F(RealWindow, OnA32BitVisualEveryPixelIsOpaque) {
    XVisualInfo visual{};
    ASSERT_TRUE(XMatchVisualInfo(display_, DefaultScreen(display_), 32, TrueColor, &visual))
        << "the X server has no 32-bit visual";
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", visual.visualid);
    ASSERT_NO_FATAL_FAILURE(start({{"SDL_VIDEO_X11_VISUALID", id}}));
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display_, window_, &attributes), 0);
    ASSERT_EQ(attributes.depth, 32) << "the window did not get the visual " << id;
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("on a 32-bit visual"));
    XImage* image = XGetImage(display_, window_, 0, 0, 400, 400, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long alpha = 0xFFFFFFFFul & ~(visual.red_mask | visual.green_mask | visual.blue_mask);
    int transparent = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) transparent += (XGetPixel(image, x, y) & alpha) != alpha;
    XDestroyImage(image);
    EXPECT_EQ(transparent, 0) << "pixels whose alpha is not opaque, of 400 x 400";
}

// Typing on a layout with dead keys and a Compose key (Right Alt), as a user
// types accented letters: a dead key then a letter, and Compose then two keys,
// each give the one character they make and no code of their own, also for a
// dead key on a shifted digit key; ordinary keys on that layout keep their
// codes; the keypad's navigation keys, with NumLock off, give the codes of the
// arrow block, and its digit keys with NumLock on (xdotool turns it on to type
// them) their digits; an Esc right after a dead key, which ends the dead key's
// sequence, still ends the program.
TEST_F(RealWindow, DeadKeysComposeAndTheKeypadGiveTheCodesOfWhatTheyType) {
    // A server of the test's own, whose layout nothing else sees. It keeps the
    // layout while a client is connected: a server that loses its last client
    // resets itself, the layout too.
    XServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    Display* const own = XOpenDisplay(server.name().c_str());
    ASSERT_NE(own, nullptr) << "cannot reach the test's own X server " << server.name();
    display_ = own;
    struct BackToTheSharedServer {
        Display* own;
        Display*& display;
        ~BackToTheSharedServer() {
            XCloseDisplay(own);
            display = x_server();
        }
    } back{own, display_};
    const std::map<std::string, std::string> on_own{{"DISPLAY", server.name()}};
    const Ending layout =
        Child({"setxkbmap", "-layout", "us", "-variant", "intl", "-option", "compose:ralt"}, "", "", on_own)
            .wait(kPatience);
    ASSERT_TRUE(layout.ended && layout.status == 0) << "setxkbmap " << describe(layout);
    XAutoRepeatOff(display_);  // a key held long on a busy machine would repeat
    XSync(display_, False);

    const std::string log = folder_.file("keys.log");
    // The locale names the Compose table libX11 composes with.
    ASSERT_NO_FATAL_FAILURE(start({{"DISPLAY", server.name()}, {"GRAPHICS_KEY_LOG", log}, {"LC_ALL", "C.UTF-8"}}));
    int anchor = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));
    focus(display_, window_);
    expect_codes_of_keys(typed_keys::on_a_layout_with_dead_keys(), log, on_own);
}

// Two programs on one X server whose SysV segments live in different IPC
// namespaces, as in a container that shares the host's X socket but not its
// SysV IPC: a segment number of one namespace names another segment, or none,
// in the other. The first program runs in the server's namespace, the second
// in a namespace of its own. Their segments are the first made in each
// namespace, so their numbers are the same: the second program's numbers name
// the first program's pages on the server's side. Each window must show its
// own pages all the same: the first the animation, the second black.
// Whether the tests may run programs in IPC namespaces of their own.
::testing::AssertionResult may_make_ipc_namespaces() {
    const Ending tried = Child({"unshare", "--ipc", "true"}).wait(kPatience);
    if (tried.ended && tried.status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "unshare --ipc is not permitted here (it takes root, or CAP_SYS_ADMIN), so this test cannot run: "
           << "unshare " << describe(tried);
}

// The command that runs `program` in an IPC namespace of its own.
std::vector<std::string> in_own_ipc_namespace(const std::string& program) {
    std::vector<std::string> command{"unshare", "--ipc"};
    for (std::string& word : support::command_of(program)) command.push_back(std::move(word));
    return command;
}

struct NamespaceCase {
    const char* name;
    std::string (*first_program)();
    std::map<std::string, std::string> changes;  // for both programs
    bool segments;  // the first program's pages are in SysV segments
};

void PrintTo(const NamespaceCase& c, std::ostream* out) { *out << c.name; }

class AcrossIpcNamespaces : public RealWindow, public ::testing::WithParamInterface<NamespaceCase> {};

TEST_P(AcrossIpcNamespaces, EachWindowShowsOnlyItsOwnPages) {
    const NamespaceCase& c = GetParam();
    ASSERT_TRUE(may_make_ipc_namespaces());
    XServer server("640x480x24", true);
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start in an IPC namespace of its own";
    display_ = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display_, nullptr) << "cannot reach the test's own X server " << server.name();
    std::map<std::string, std::string> changes = c.changes;
    changes["DISPLAY"] = server.name();

    ASSERT_NO_FATAL_FAILURE(start(changes, c.first_program(),
                                  {"nsenter", "--ipc=/proc/" + std::to_string(server.pid()) + "/ns/ipc"}));
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("before the second program"));
    if (c.segments) {
        const std::vector<long> ids = shared_pages_of(program_->pid()).segments;
        ASSERT_NE(std::find(ids.begin(), ids.end(), 0L), ids.end())
            << "the first program's pages are not in the first segment of the server's namespace";
    }

    Child second(in_own_ipc_namespace(PAGE_FLIPS_BINARY), folder_.path(), folder_.file("second.txt"), changes);
    const Window second_window = wait_for_window(second, "second.txt");
    ASSERT_NE(second_window, None);
    ASSERT_NO_FATAL_FAILURE(wait_for_message(second, "second.txt", "shown"));
    EXPECT_TRUE(support::same_pixels(Image(400, 400, 0), screenshot(0, 400, second_window),
                                     std::string("second window ") + c.name));
    // The windows lie at the same place, the second one on top.
    XRaiseWindow(display_, window_);
    XSync(display_, False);
    ASSERT_NO_FATAL_FAILURE(wait_for_whole_frame("next to the second program"));

    // The test lets go of the server before it goes.
    XCloseDisplay(display_);
    display_ = x_server();
}

INSTANTIATE_TEST_SUITE_P(
    RealWindow, AcrossIpcNamespaces,
    ::testing::Values(NamespaceCase{"PagesInMemoryFiles", support::animation_binary, {}, false},
                      // MIT-SHM 1.1: no file descriptors.
                      NamespaceCase{"PagesInSysVSegments", support::faults_binary, {{"SHM_MINOR_VERSION", "1"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes, in the IPC namespace of the process `pid`, a SysV segment of `bytes`
// at each of the numbers `ids`, filled with `colour` and open to anyone, as
// another program of that namespace might have left them; they last as long
// as the namespace. 0, or the step that failed.
int plant_segments(pid_t pid, const std::vector<int>& ids, std::size_t bytes, std::uint32_t colour) {
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        const int ns = ::open(("/proc/" + std::to_string(pid) + "/ns/ipc").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWIPC) != 0) ::_exit(2);
        for (const int id : ids) {
            // The number the namespace gives its next segment.
            const int next = ::open("/proc/sys/kernel/shm_next_id", O_WRONLY | O_CLOEXEC);
            const std::string text = std::to_string(id);
            if (next < 0 || ::write(next, text.data(), text.size()) != ssize_t(text.size())) ::_exit(3);
            ::close(next);
            if (::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0666) != id) ::_exit(4);
            void* at = ::shmat(id, nullptr, 0);
            if (at == reinterpret_cast<void*>(-1)) ::_exit(5);
            std::fill_n(static_cast<std::uint32_t*>(at), bytes / 4, colour);
            ::shmdt(at);
        }
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
    return WEXITSTATUS(status);
}

// A program whose pages cannot be shared with the server, as in a container
// whose SysV IPC is not the server's, next to segments of the server's
// namespace at the first numbers the program's own namespace gives out: a
// number of the program's memory, on the server's side, names a magenta
// segment of someone else's. The window must show the program's own
// black page, sent through the connection, and nothing of that memory.
TEST_F(RealWindow, PagesThatCannotBeSharedShowNoOtherMemory) {
    ASSERT_TRUE(may_make_ipc_namespaces());
    XServer server("640x480x24", true);
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start in an IPC namespace of its own";
    // A new namespace numbers its segments 0, 1, 2 and so on: the numbers
    // planted are the first a program's namespace gives out.
    const std::vector<int> ids{0, 1, 2, 3};
    ASSERT_EQ(plant_segments(server.pid(), ids, 400 * 400 * 4, 0xFF00FF), 0)
        << "no segments could be made at chosen numbers in the server's IPC namespace (the step that failed)";
    display_ = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display_, nullptr) << "cannot reach the test's own X server " << server.name();

    // MIT-SHM 1.1: the pages could only be shared as SysV segments.
    program_ = std::make_unique<Child>(in_own_ipc_namespace(PAGE_FLIPS_BINARY),
                                       folder_.path(), folder_.file("errors.txt"),
                                       std::map<std::string, std::string>{{"DISPLAY", server.name()},
                                                                          {"SHM_MINOR_VERSION", "1"}});
    window_ = wait_for_window(*program_, "errors.txt");
    ASSERT_NE(window_, None);
    ASSERT_NO_FATAL_FAILURE(wait_for_message("shown"));
    EXPECT_TRUE(support::same_pixels(Image(400, 400, 0), screenshot(0, 400), "the window"));

    // The test lets go of the server before it goes.
    XCloseDisplay(display_);
    display_ = x_server();
}

// On a display whose pixels are entries of a colour map (8 bits of them), the
// pages cannot be shown: the program says so in one line and ends with status
// 1, rather than run in a window that stays black.
TEST_F(RealWindow, OnADisplayWithoutTrueColourSaysItCannotShowThePagesAndEndsWithStatus1) {
    XServer server("640x480x8");
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    program_ = std::make_unique<Child>(std::vector<std::string>{support::animation_binary()}, folder_.path(),
                                       folder_.file("errors.txt"),
                                       std::map<std::string, std::string>{{"DISPLAY", server.name()}});
    const Ending ending = program_->wait(kPatience);
    EXPECT_TRUE(ending.ended && ending.signal == 0 && ending.status == 1) << "the program " << describe(ending);
    const std::string errors = program_errors();
    EXPECT_EQ(errors.rfind("graphics: cannot open the window: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("8-bit"), std::string::npos) << "the line does not name the display's pixels: " << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

}  // namespace
