// The animation binary in a real window on an X server: the window's title, size
// and place, the frame it shows, a key turning the car round, and the two ways
// it ends (Esc, and a window manager's close).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "picture.h"
#include "raster.h"
#include "support.h"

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

// Where the program draws the car: rows 200 to 253, left edge at anchor - 80.
constexpr int kCarTop = 200;
constexpr int kCarLeftOfAnchor = 80;
// Every anchor the car can be shown at, with a margin past the turning points.
constexpr int kLowestAnchor = -3;
constexpr int kHighestAnchor = 405;

// The default Xlib error handler ends the process. Requests about a window
// that is not mapped yet, or has just gone, fail harmlessly here instead: the
// caller sees the failed result and tries again.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

struct Ending {
    bool ended = false;  // false: still running when the time was up, then killed
    int status = -1;     // the exit status, or -1 when a signal ended it
    int signal = 0;
};

std::string describe(const Ending& e) {
    if (!e.ended) return "did not end in time";
    if (e.signal != 0) return "was ended by signal " + std::to_string(e.signal);
    return "ended with status " + std::to_string(e.status);
}

// A process the test started; killed when the object goes if it still runs.
class Child {
public:
    // Runs argv (argv[0] looked up in PATH unless it holds a slash) in `folder`
    // with standard input from /dev/null and, unless `errors` is empty,
    // standard error into that file. Settings that would choose another window
    // (the kit's headless one, another SDL video driver) are left out of the
    // environment, so that the program opens its real X window.
    explicit Child(const std::vector<std::string>& argv, const std::string& folder = "",
                   const std::string& errors = "") {
        std::vector<std::string> env = support::environment_with({{"GRAPHICS_WINDOW", ""}, {"SDL_VIDEODRIVER", ""}});
        std::vector<char*> envp, args;
        for (std::string& item : env) envp.push_back(item.data());
        envp.push_back(nullptr);
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            if (!errors.empty()) {
                const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) ::dup2(fd, 2);
            }
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (!ending_.ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // True while the process runs; once it has ended, ending() tells how.
    bool running() {
        if (ending_.ended) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        ending_.ended = true;
        if (WIFEXITED(status)) ending_.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) ending_.signal = WTERMSIG(status);
        return false;
    }

    // Waits up to `limit` for the end, and kills the process after that.
    Ending wait(Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        while (running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!ending_.ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            Ending killed = ending_;
            ending_.ended = true;  // reaped: nothing left to kill
            return killed;
        }
        return ending_;
    }

private:
    pid_t pid_ = -1;
    Ending ending_;
};

// An 8-bit text property of a window, empty when it has none.
std::string text_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success)
        return {};
    std::string text;
    if (data != nullptr && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return text;
}

// The process id a window was made by (_NET_WM_PID), or nothing.
std::optional<long> window_pid(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<long> pid;
    if (data != nullptr && format == 32 && count == 1) pid = *reinterpret_cast<const long*>(data);
    if (data != nullptr) XFree(data);
    return pid;
}

// The picture the kit draws for the background: the JPEG file decoded and
// stretched over the rectangle 0, 0, 400, 400 of a 400 × 400 page.
bool decode_background(const std::string& path, Image& out) {
    graphics::raster::Page page(400, 400);
    if (!graphics::picture::draw_file(page, path.c_str(), {0, 0, 400, 400}, [] {})) return false;
    out = Image(400, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) out.at(x, y) = page.row(y)[x];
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

// The connection all the tests share, open until the process ends: an X
// server that loses its last client resets itself and refuses connections for
// a moment, which would catch the next test's connection.
Display* x_server() {
    static Display* const display = [] {
        const auto deadline = Clock::now() + kPatience;
        Display* d = XOpenDisplay(nullptr);
        while (d == nullptr && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            d = XOpenDisplay(nullptr);
        }
        if (d != nullptr) XSetErrorHandler(ignore_x_error);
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

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = x_server();
        ASSERT_NE(display_, nullptr) << "no X server to talk to (DISPLAY is unset or wrong)";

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

    // Starts the program (the animation unless another is named) in the
    // folder of pictures and waits for its window titled "Windows Graphics"
    // to be on screen.
    void start(const std::string& program = support::animation_binary()) {
        program_ = std::make_unique<Child>(std::vector<std::string>{program}, folder_.path(),
                                           folder_.file("errors.txt"));
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            ASSERT_TRUE(program_->running())
                << "the program " << describe(program_->wait(kPatience)) << " before its window appeared; "
                << "standard error: " << program_errors();
            window_ = find_window(DefaultRootWindow(display_));
            if (window_ != None) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(window_, None) << "no window titled \"Windows Graphics\" appeared; standard error: "
                                 << program_errors();
        // Screenshots are read as 8 bits each of red, green and blue.
        XWindowAttributes attributes;
        ASSERT_NE(XGetWindowAttributes(display_, window_, &attributes), 0);
        ASSERT_TRUE(attributes.visual->red_mask == 0xFF0000 && attributes.visual->green_mask == 0xFF00 &&
                    attributes.visual->blue_mask == 0xFF)
            << "the window's pixels are not 8 bits each of red, green and blue";
    }

    // The program's viewable window with the title, searched from `parent` down.
    Window find_window(Window parent) {
        Window root = None, up = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) return None;
        Window found = None;
        const Atom wm_name = XA_WM_NAME, net_wm_name = XInternAtom(display_, "_NET_WM_NAME", False);
        for (unsigned int i = 0; i < count && found == None; ++i) {
            const Window w = children[i];
            XWindowAttributes attributes;
            const bool viewable =
                XGetWindowAttributes(display_, w, &attributes) != 0 && attributes.map_state == IsViewable;
            const bool titled = text_property(display_, w, wm_name) == "Windows Graphics" ||
                                text_property(display_, w, net_wm_name) == "Windows Graphics";
            // A window left by an earlier test's program may linger for a moment.
            const auto pid = window_pid(display_, w);
            if (viewable && titled && (!pid || *pid == program_->pid())) found = w;
            else found = find_window(w);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    // Rows top to top + height - 1 of the window, as colour values; an empty
    // picture when the server cannot give them.
    Image screenshot(int top, int height) {
        XImage* image = XGetImage(display_, window_, 0, top, 400, unsigned(height), AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        Image shot(400, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 400; ++x) shot.at(x, y) = std::uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return shot;
    }

    // How many pixels of the car's rows of `shot` (its row 0 being window row
    // `top`) differ from the frame at anchor x; counting stops at `enough`.
    int car_row_differences(const Image& shot, int top, int x, int enough) const {
        int differences = 0;
        for (int j = 0; j < car_.height; ++j)
            for (int px = 0; px < 400; ++px) {
                const int py = kCarTop + j, i = px - (x - kCarLeftOfAnchor);
                std::uint32_t expected = background_.at(px, py);
                if (i >= 0 && i < car_.width) expected = (expected & mask_.at(i, j)) | car_.at(i, j);
                if (shot.at(px, py - top) != expected && ++differences >= enough) return differences;
            }
        return differences;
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

    Image compose(int x) const { return support::compose(background_, car_, mask_, x); }

    std::string program_errors() const {
        std::ifstream in(folder_.file("errors.txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str().empty() ? "(nothing)" : text.str();
    }

    Display* display_ = nullptr;
    support::TempDir folder_;
    const Image car_ = support::fixture_car();
    const Image mask_ = support::fixture_mask();
    Image background_;
    std::unique_ptr<Child> program_;
    Window window_ = None;
};

TEST_F(RealWindow, OpensTitledWindowOf400By400AtScreenCorner) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The kit may move the window once it knows the frame's size; by the first
    // frame of the animation it has had its chance.
    int anchor = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));

    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display_, window_, &attributes), 0);
    EXPECT_EQ(attributes.width, 400);
    EXPECT_EQ(attributes.height, 400);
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

// The whole window: the background as the kit decodes it everywhere, with the
// masked car at one anchor.
TEST_F(RealWindow, ShowsBackgroundWithMaskedCar) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The car's rows tell the anchor; the rest of the window is checked against
    // that frame. The first frames (black, then the background alone) show no car.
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
                                         "window frame at anchor " + std::to_string(*last_anchor)));
    else
        ADD_FAILURE() << "the window never showed the car at any anchor; " << closest_frame(screenshot(0, 400));
}

// The window puts on screen only what differs from what it shows: a page
// shown again after another must lose everything the other page showed, even
// where it did not change itself.
TEST_F(RealWindow, APageShownAgainLeavesNothingOfThePageShownBetween) {
    ASSERT_NO_FATAL_FAILURE(start(PAGE_FLIPS_BINARY));
    const auto deadline = Clock::now() + kPatience;
    while (program_errors().find("shown") == std::string::npos && Clock::now() < deadline) {
        ASSERT_TRUE(program_->running()) << "the program " << describe(program_->wait(kPatience));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(program_errors().find("shown"), std::string::npos) << "the program never showed page 0 again";
    EXPECT_TRUE(support::same_pixels(Image(400, 400, 0), screenshot(0, 400), "page 0 shown again"));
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

// The ways the program is asked to end, each while the car is driving.
struct EndCase {
    const char* name;
    void (*ask)(Display* display, Window window);
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

void type_escape(Display* display, Window window) {
    focus(display, window);
    const Ending typed = Child({"xdotool", "key", "Escape"}).wait(kPatience);
    EXPECT_TRUE(typed.ended && typed.status == 0) << "xdotool " << describe(typed);
}

// What a window manager does when the user clicks the close button of a window
// that takes part in WM_DELETE_WINDOW, as the window must say it does.
void close_as_window_manager(Display* display, Window window) {
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom* listed = nullptr;
    int count = 0;
    bool takes_part = false;
    if (XGetWMProtocols(display, window, &listed, &count) != 0) {
        for (int i = 0; i < count; ++i) takes_part = takes_part || listed[i] == delete_window;
        XFree(listed);
    }
    EXPECT_TRUE(takes_part) << "the window does not list WM_DELETE_WINDOW in WM_PROTOCOLS";

    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

class ProgramEnds : public RealWindow, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnds, WithStatusZeroWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(start());
    int anchor = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));
    GetParam().ask(display_, window_);
    const Ending ending = program_->wait(kPatience);
    EXPECT_TRUE(ending.ended && ending.signal == 0 && ending.status == 0)
        << "the program " << describe(ending) << "; standard error: " << program_errors();
}

INSTANTIATE_TEST_SUITE_P(RealWindow, ProgramEnds,
                         ::testing::Values(EndCase{"Esc", type_escape},
                                           EndCase{"WindowManagerClose", close_as_window_manager}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C in the terminal and a kill end the program as they end any console
// program: by the signal itself, not by a status of its own.
class Signals : public RealWindow, public ::testing::WithParamInterface<int> {};

TEST_P(Signals, EndTheProgramAsAConsoleProgram) {
    ASSERT_NO_FATAL_FAILURE(start());
    int anchor = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_animation(anchor));
    ::kill(program_->pid(), GetParam());
    const Ending ending = program_->wait(kPatience);
    EXPECT_TRUE(ending.ended && ending.signal == GetParam())
        << "the program " << describe(ending) << "; standard error: " << program_errors();
}

INSTANTIATE_TEST_SUITE_P(RealWindow, Signals, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "Interrupt" : "Terminate"); });

// A close while a large background is still decoding ends the program at once
// with status 0: the window keeps being served during the decode.
TEST_F(RealWindow, CloseWhileThePicturesLoadEndsWithStatusZero) {
    Image photo(6000, 4000);
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) photo.at(x, y) = std::uint32_t((x * 7) ^ (y * 13)) & 0xFFFFFF;
    folder_.write("PGS_img01.jpg", pictures::encode_jpeg(photo, {.quality = 90, .progressive = true}));
    ASSERT_NO_FATAL_FAILURE(start());
    close_as_window_manager(display_, window_);
    const Ending ending = program_->wait(kPatience);
    EXPECT_TRUE(ending.ended && ending.signal == 0 && ending.status == 0)
        << "the program " << describe(ending) << "; standard error: " << program_errors();
    EXPECT_EQ(program_errors(), "(nothing)");
}

}  // namespace
