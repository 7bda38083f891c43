// The animation binary in the headless window, judged on the pages it shows:
// black first, the background alone, then the masked car at every anchor of the
// cycle; keys turning the car, also a flood of them; Esc and closing ending it
// with status 0; missing, unreadable pictures and failed allocations leaving it
// running; no display ending it with one line.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support.h"
#include "window.h"

namespace {

using support::Image;

// Why a test of the program built with injected faults does not run: those
// faults are C library calls wrapped at link time, which only the build on
// Linux makes.
constexpr const char* kNoFaults = "this build has no program with injected faults";

class Program : public ::testing::Test {
protected:
    // The fixture pictures in a fresh folder; `skip` names a file to leave out.
    void make_pictures(const std::string& skip = "") {
        for (const pictures::PictureFile& file : support::fixture_files())
            if (file.name != skip) dir_.write(file.name, file.bytes);
    }

    support::RunResult run(const std::string& keys, const std::string& close = "") {
        support::RunOptions options;
        options.folder = dir_.path();
        options.capture_frames = true;
        options.env["GRAPHICS_HEADLESS_KEYS"] = keys;
        options.env["GRAPHICS_HEADLESS_CLOSE"] = close;
        return support::run_program(support::animation_binary(), options);
    }

    // Shown frames 2, 3, ... are loop frames 0, 1, ...: each must be the
    // background with the masked car at the expected anchor, exactly.
    void expect_car_frames(const support::RunResult& r, const Image& background, const Image& mask,
                           const std::vector<int>& keys_after) {
        expect_car_frames(r, background, car_, mask, keys_after);
    }

    // The same with a car picture of the case's own.
    void expect_car_frames(const support::RunResult& r, const Image& background, const Image& car,
                           const Image& mask, const std::vector<int>& keys_after) {
        ASSERT_GE(r.frames.size(), 3u);
        const int frames = int(r.frames.size()) - 2;
        const std::vector<int> anchors = support::expected_anchors(frames, keys_after);
        for (int f = 0; f < frames; ++f) {
            ASSERT_TRUE(support::same_pixels(support::compose(background, car, mask, anchors[std::size_t(f)]),
                                             r.frames[std::size_t(f) + 2],
                                             "loop frame " + std::to_string(f) + " anchor " +
                                                 std::to_string(anchors[std::size_t(f)])));
        }
    }

    support::TempDir dir_;
    Image car_ = support::fixture_car();
    Image mask_ = support::fixture_mask();
};

// Mean absolute difference per channel between two pictures of one size.
double mean_difference(const Image& a, const Image& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF));
    return sum / double(a.pixels.size() * 3);
}

TEST_F(Program, ShowsBlackThenTheBackgroundThenAWholeCycleOfTheMaskedCar) {
    make_pictures();
    // Frame 0 is the black page at opening, frame 1 the background alone, and
    // frames 2 to 273 the first 272 frames of the loop: a whole 270-frame
    // cycle and the start of the next.
    const auto r = run("", "273");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.standard_error, "");
    ASSERT_EQ(r.frames.size(), 274u);

    EXPECT_TRUE(support::same_pixels(Image{400, 400, 0}, r.frames[0], "before the first frame"));
    // The background as decoded: close to its source (JPEG is lossy).
    const Image& background = r.frames[1];
    EXPECT_LT(mean_difference(background, support::fixture_background()), 2.0);
    expect_car_frames(r, background, mask_, {});
}

TEST_F(Program, EachKeyTurnsTheCarOnceInTheFrameItIsRead) {
    make_pictures();
    // A key typed after shown frame s is read at the end of loop frame s - 2.
    // 135 is read in the frame whose step reached 402, cancelling that turn;
    // the two keys after 200 wait together and are read in two frames.
    const auto r = run("40:97,135:98,200:13,200:32", "230");
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_EQ(r.frames.size(), 231u);
    expect_car_frames(r, r.frames[1], mask_, {38, 133, 198, 199});
}

TEST_F(Program, AFloodOfKeysTurnsTheCarOncePerCodeOnePerFrameAndAnEscBehindItStillEnds) {
    make_pictures();
    // 2000 codes of four kinds typed at once after shown frame 10, an Esc
    // behind them: they are read at the end of loop frames 8 to 2007, one per
    // frame, and the Esc at the end of loop frame 2008, whose page is the last.
    constexpr int kCodes = 2000;
    std::vector<int> keys_after;
    for (int i = 0; i < kCodes; ++i) keys_after.push_back(8 + i);
    const std::vector<int> anchors = support::expected_anchors(8 + kCodes + 1, keys_after);

    support::RunOptions options;
    options.folder = dir_.path();
    options.capture_frames = true;
    options.env["GRAPHICS_HEADLESS_KEYS"] = "10:97*500,10:0*500,10:13*500,10:200*500,10:27";
    // 2011 frames of at least 10 ms, each judged as it comes: a bound for a
    // hang, well above what a loaded machine or Wine takes.
    options.time_limit = std::chrono::seconds(300);
    Image background;
    std::optional<std::string> first_wrong;
    // Each frame is judged as it comes: the run shows 640 KiB a frame.
    options.on_frame = [&](std::size_t i, Image&& frame) {
        if (i == 1) background = std::move(frame);
        if (i < 2 || first_wrong) return;
        const std::size_t f = i - 2;
        if (f >= anchors.size()) {
            first_wrong = "a frame past the Esc: loop frame " + std::to_string(f);
            return;
        }
        const auto same = support::same_pixels(support::compose(background, car_, mask_, anchors[f]), frame,
                                               "flood loop frame " + std::to_string(f));
        if (!same) first_wrong = same.message();
    };
    const auto r = support::run_program(support::animation_binary(), options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.standard_error, "");
    EXPECT_EQ(r.frame_count, anchors.size() + 2);
    EXPECT_FALSE(first_wrong) << *first_wrong;
}

struct EndCase {
    const char* name;
    std::string keys;
    std::string close;
    std::size_t frames_shown;
};
// Test listings name a case by its name, not its bytes.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class ProgramEnds : public Program, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnds, WithStatusZeroAndNothingOnStandardError) {
    make_pictures();
    const EndCase& c = GetParam();
    const auto r = run(c.keys, c.close);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.standard_error, "");
    EXPECT_EQ(r.frames.size(), c.frames_shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramEnds,
    ::testing::Values(
        // Esc typed after frame 30 is read at the end of loop frame 28, whose
        // page (shown frame 30) is the last.
        EndCase{"Esc", "30:27", "", 31},
        // Esc behind another code is reached a frame later.
        EndCase{"EscBehindAnotherKey", "30:97,30:27", "", 32},
        // Closed before the pictures are read, after the background alone,
        // and in the middle of the animation.
        EndCase{"ClosedAtOnce", "", "0", 1},
        EndCase{"ClosedAfterTheBackgroundAlone", "", "1", 2},
        EndCase{"ClosedMidway", "", "50", 51}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Program, WithoutPicturesItRunsOnOverBlack) {
    const auto r = run("", "20");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.standard_error, "");
    ASSERT_EQ(r.frames.size(), 21u);
    for (std::size_t i = 0; i < r.frames.size(); ++i)
        EXPECT_TRUE(support::same_pixels(Image{400, 400, 0}, r.frames[i], "frame " + std::to_string(i)));
}

TEST_F(Program, WithoutTheBackgroundTheCarDrivesOverBlack) {
    make_pictures("PGS_img01.jpg");
    const auto r = run("", "60");
    EXPECT_EQ(r.exit_status, 0);
    expect_car_frames(r, Image{400, 400, 0}, mask_, {});
}

TEST_F(Program, WithoutTheMaskTheCarPictureServesAsItsOwnMask) {
    // The mask is captured from the staging rectangle, which still holds the
    // car picture: the car is ANDed with itself, then ORed.
    make_pictures("carroM.bmp");
    const auto r = run("", "60");
    EXPECT_EQ(r.exit_status, 0);
    expect_car_frames(r, r.frames.at(1), car_, {});
}

TEST_F(Program, AFailedAllocationOfTheBackgroundBlockLeavesTheCarOverBlack) {
    if (support::faults_binary().empty()) GTEST_SKIP() << kNoFaults;
    make_pictures();
    support::RunOptions options;
    options.folder = dir_.path();
    options.capture_frames = true;
    options.env = {{"FAIL_MALLOC_SIZE", std::to_string(16 + 4 * 401 * 401)}, {"GRAPHICS_HEADLESS_CLOSE", "40"}};
    const auto r = support::run_program(support::faults_binary(), options);
    EXPECT_EQ(r.exit_status, 0);
    // Named once, though every frame passes the missing block again.
    EXPECT_EQ(std::count(r.standard_error.begin(), r.standard_error.end(), '\n'), 1) << r.standard_error;
    EXPECT_NE(r.standard_error.find("no image block"), std::string::npos) << r.standard_error;
    // The staged background is still shown once, then the car drives over
    // the cleared page.
    ASSERT_EQ(r.frames.size(), 41u);
    EXPECT_LT(mean_difference(r.frames[1], support::fixture_background()), 2.0);
    expect_car_frames(r, Image{400, 400, 0}, mask_, {});
}

// The kit's measuring mode: a line per shown page and per pause, in the
// order they happen, and the end after the shown page asked for, with the
// frames the program shows unchanged.
TEST_F(Program, MeasuringLogsShownPagesAndPausesAndEndsAfterThePagesAsked) {
    make_pictures();
    support::RunOptions options;
    options.folder = dir_.path();
    options.capture_frames = true;
    options.env["GRAPHICS_MEASURE_LOG"] = dir_.file("measure.log");
    options.env["GRAPHICS_MEASURE_FRAMES"] = "6";
    const auto r = support::run_program(support::animation_binary(), options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.standard_error, "");
    ASSERT_EQ(r.frames.size(), 7u);
    expect_car_frames(r, r.frames[1], mask_, {});

    std::ifstream log(dir_.file("measure.log"));
    std::string kinds, line;
    long long last_time = 0, last_cpu = 0;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        std::string kind;
        long long time = 0, cpu = 0;
        ASSERT_TRUE(fields >> kind >> time) << line;
        EXPECT_GE(time, last_time) << line;
        last_time = time;
        if (kind == "shown") {
            ASSERT_TRUE(fields >> cpu) << line;
            EXPECT_GE(cpu, last_cpu) << line;
            last_cpu = cpu;
        }
        kinds += kind == "shown" ? 'S' : kind == "pause" ? 'P' : '?';
    }
    // The black page, the background alone, then a pause before each frame.
    EXPECT_EQ(kinds, "SSPSPSPSPSPS");
}

// A failed allocation of a car block: the car and its mask are blocks of one
// size, allocated in that order. Named once; the animation runs on without
// the layer whose block is missing.
struct FailedBlockCase {
    const char* name;
    const char* nth;  // which allocation of the size fails; empty: every one
    bool car_drawn;
    bool mask_drawn;
};
void PrintTo(const FailedBlockCase& c, std::ostream* out) { *out << c.name; }

class ProgramWithAFailedCarBlock : public Program, public ::testing::WithParamInterface<FailedBlockCase> {};

TEST_P(ProgramWithAFailedCarBlock, RunsOnWithoutThatLayer) {
    if (support::faults_binary().empty()) GTEST_SKIP() << kNoFaults;
    make_pictures();
    const FailedBlockCase& c = GetParam();
    support::RunOptions options;
    options.folder = dir_.path();
    options.capture_frames = true;
    options.env = {{"FAIL_MALLOC_SIZE", std::to_string(16 + 4 * 159 * 54)}, {"FAIL_MALLOC_NTH", c.nth},
                   {"GRAPHICS_HEADLESS_CLOSE", "40"}};
    const auto r = support::run_program(support::faults_binary(), options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(std::count(r.standard_error.begin(), r.standard_error.end(), '\n'), 1) << r.standard_error;
    EXPECT_NE(r.standard_error.find("no image block"), std::string::npos) << r.standard_error;
    ASSERT_EQ(r.frames.size(), 41u);
    // Without the car block nothing is ORed in; without the mask block nothing
    // is cut out, as a mask of all white would leave it.
    expect_car_frames(r, r.frames[1], c.car_drawn ? car_ : Image{159, 54, 0}, c.mask_drawn ? mask_ : Image{159, 54, 0xFFFFFF},
                      {});
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramWithAFailedCarBlock,
                         ::testing::Values(FailedBlockCase{"Car", "1", false, true},
                                           FailedBlockCase{"Mask", "2", true, false},
                                           FailedBlockCase{"Both", "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture that may not be read (EACCES, injected: the tests may run as root)
// is passed over silently, as a missing one is: the staging page keeps what it
// held, and the layer is captured from that.
struct DeniedCase {
    const char* name;
    std::string denied;  // FAIL_OPEN_NAMES
};
void PrintTo(const DeniedCase& c, std::ostream* out) { *out << c.name; }

class ProgramWithAPictureDenied : public Program, public ::testing::WithParamInterface<DeniedCase> {};

TEST_P(ProgramWithAPictureDenied, RunsOnSilentlyWithTheStagingContent) {
    if (support::faults_binary().empty()) GTEST_SKIP() << kNoFaults;
    make_pictures();
    const DeniedCase& c = GetParam();
    const auto denied = [&](const std::string& name) { return (":" + c.denied + ":").find(":" + name + ":") != std::string::npos; };
    support::RunOptions options;
    options.folder = dir_.path();
    options.capture_frames = true;
    options.env = {{"FAIL_OPEN_NAMES", c.denied}, {"GRAPHICS_HEADLESS_CLOSE", "40"}};
    const auto r = support::run_program(support::faults_binary(), options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.standard_error, "");
    ASSERT_EQ(r.frames.size(), 41u);
    // Page 1 starts black; page 2 too, and the mask is read over the car.
    const Image black_car{159, 54, 0};
    const Image& car = denied("carro.bmp") ? black_car : car_;
    const Image& mask = denied("carroM.bmp") ? car : mask_;
    const Image background = denied("PGS_img01.jpg") ? Image{400, 400, 0} : r.frames[1];
    if (!denied("PGS_img01.jpg")) {
        EXPECT_LT(mean_difference(background, support::fixture_background()), 2.0);
    }
    expect_car_frames(r, background, car, mask, {});
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramWithAPictureDenied,
                         ::testing::Values(DeniedCase{"Background", "PGS_img01.jpg"}, DeniedCase{"Car", "carro.bmp"},
                                           DeniedCase{"Mask", "carroM.bmp"},
                                           DeniedCase{"All", "PGS_img01.jpg:carro.bmp:carroM.bmp"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where no window can be opened: one line of the kit's own naming why, and a
// failing status, whether no display is named or the one named is not there:
// every display tried is named, an X server and a Wayland compositor alike,
// and no part of the line is an empty pair of parentheses, where SDL gave no
// reason; a Wayland display looked for in a runtime folder that is not set
// gives that one line too (libwayland would write one of its own); a file a
// setting names is left as it was.
struct NoDisplayCase {
    const char* name;
    std::string display;  // empty: DISPLAY unset
    const char* reason;   // found in the line
    std::string wayland_display = "";  // empty: WAYLAND_DISPLAY unset
    std::string runtime_folder = "";   // XDG_RUNTIME_DIR; "temporary": a folder of the test's own
    const char* also = "";             // found in the line too
};
void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

class ProgramWithoutDisplay : public Program, public ::testing::WithParamInterface<NoDisplayCase> {};

TEST_P(ProgramWithoutDisplay, SaysSoOnOneLineAndFails) {
    if (graphics::default_backend() != "sdl") GTEST_SKIP() << "the default window here needs no X display";
    make_pictures();
    const NoDisplayCase& c = GetParam();
    support::RunOptions options;
    options.folder = dir_.path();
    const std::string precious = dir_.write("precious.txt", {'k', 'e', 'p', 't'});
    const std::string runtime_folder = c.runtime_folder == "temporary" ? dir_.path() : c.runtime_folder;
    options.env = {{"GRAPHICS_WINDOW", ""}, {"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland_display},
                   {"XDG_RUNTIME_DIR", runtime_folder}, {"WAYLAND_SOCKET", ""}, {"SDL_VIDEODRIVER", ""},
                   {"GRAPHICS_KEY_LOG", "precious.txt"}};
    const auto r = support::run_program(support::animation_binary(), options);
    EXPECT_EQ(support::file_contents(precious), "kept");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.standard_error.rfind("graphics: cannot open the window: ", 0), 0u) << r.standard_error;
    // A kit built without its real window says that, whatever the display.
    const char* const reason = KIT_HAS_SDL_WINDOW ? c.reason : "this kit was built without its sdl window";
    EXPECT_NE(r.standard_error.find(reason), std::string::npos) << r.standard_error;
    if (KIT_HAS_SDL_WINDOW) {
        EXPECT_NE(r.standard_error.find(c.also), std::string::npos) << r.standard_error;
    }
    EXPECT_EQ(r.standard_error.find("()"), std::string::npos) << r.standard_error;
    EXPECT_EQ(std::count(r.standard_error.begin(), r.standard_error.end(), '\n'), 1) << r.standard_error;
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramWithoutDisplay,
                         ::testing::Values(NoDisplayCase{"NoneNamed", "", "no display"},
                                           NoDisplayCase{"NoServerThere", ":9999", "no X server answers at DISPLAY=:9999"},
                                           NoDisplayCase{"NotADisplayName", "no display here",
                                                         "no X server answers at DISPLAY=no display here"},
                                           NoDisplayCase{"NoCompositorThere", "", "no Wayland compositor answers at "
                                                         "WAYLAND_DISPLAY=wayland-none", "wayland-none", "temporary"},
                                           NoDisplayCase{"NeitherThere", ":9999", "no X server answers at DISPLAY=:9999",
                                                         "wayland-none", "temporary",
                                                         "no Wayland compositor answers at WAYLAND_DISPLAY=wayland-none"},
                                           NoDisplayCase{"NoRuntimeFolder", "", "XDG_RUNTIME_DIR, which is not set",
                                                         "wayland-none", ""},
                                           NoDisplayCase{"RelativeRuntimeFolder", "", "not a folder's path: run",
                                                         "wayland-none", "run"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A setting of the kit's with a value it cannot use: the window is not
// opened, nothing is shown, and one line names the setting and its value.
// The run is set to close by itself otherwise.
struct BadSettingCase {
    const char* name;
    std::string setting;
    std::string value;  // paths relative to the program's folder
};
void PrintTo(const BadSettingCase& c, std::ostream* out) { *out << c.name; }

class ProgramWithABadSetting : public Program, public ::testing::WithParamInterface<BadSettingCase> {};

TEST_P(ProgramWithABadSetting, DoesNotOpenTheWindowAndNamesTheSettingOnOneLine) {
    make_pictures();
    const BadSettingCase& c = GetParam();
    support::RunOptions options;
    options.folder = dir_.path();
    options.capture_frames = true;
    options.env["GRAPHICS_HEADLESS_CLOSE"] = "30";
    options.env[c.setting] = c.value;
    options.time_limit = std::chrono::seconds(30);
    const auto r = support::run_program(support::animation_binary(), options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.frame_count, 0u);
    const std::string line = "graphics: cannot open the window: " + c.setting + "=" + c.value + ": ";
    EXPECT_EQ(r.standard_error.rfind(line, 0), 0u) << r.standard_error;
    EXPECT_EQ(std::count(r.standard_error.begin(), r.standard_error.end(), '\n'), 1) << r.standard_error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramWithABadSetting,
    ::testing::Values(BadSettingCase{"WindowNotKnown", "GRAPHICS_WINDOW", "nonesuch"},
                      BadSettingCase{"MeasureFramesNotANumber", "GRAPHICS_MEASURE_FRAMES", "abc"},
                      BadSettingCase{"MeasureFramesNegative", "GRAPHICS_MEASURE_FRAMES", "-1"},
                      BadSettingCase{"MeasureFramesFollowedByMore", "GRAPHICS_MEASURE_FRAMES", "5x"},
                      BadSettingCase{"MeasureLogInNoFolder", "GRAPHICS_MEASURE_LOG", "missing/measure.log"},
                      BadSettingCase{"KeyLogInNoFolder", "GRAPHICS_KEY_LOG", "missing/keys.log"},
                      BadSettingCase{"PngFolderMissing", "GRAPHICS_HEADLESS_PNG", "missing"},
                      BadSettingCase{"PngFolderAFile", "GRAPHICS_HEADLESS_PNG", "carro.bmp"},
                      BadSettingCase{"FramesInNoFolder", "GRAPHICS_HEADLESS_FRAMES", "missing/frames"},
                      BadSettingCase{"KeysNotAScript", "GRAPHICS_HEADLESS_KEYS", "5"},
                      BadSettingCase{"CloseNotANumber", "GRAPHICS_HEADLESS_CLOSE", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
