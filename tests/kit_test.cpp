// The kit's operations through graphics.h in the headless window: pages and
// what is shown, image blocks, misuse that must do nothing, keys and pauses.
// Each test runs in a process of its own, so each starts with no window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "graphics.h"
#include "printable.h"
#include "support.h"
#include "window.h"
#include "window/headless/frame_stream.h"

namespace {

using support::Image;

// Opens a 13 × 11 headless window whose shown pages go to a file, with keys
// typed after the given frames.
class Kit : public ::testing::Test {
protected:
    void open(const std::string& keys = "") {
        support::set_env("GRAPHICS_WINDOW", "headless");
        support::set_env("GRAPHICS_HEADLESS_FRAMES", frames_path_);
        support::set_env("GRAPHICS_HEADLESS_KEYS", keys);
        initwindow(kWidth, kHeight, "kit test", 0, 0, false, true);
    }

    // Every page shown so far, in order.
    std::vector<Image> shown() {
        std::fflush(nullptr);
        std::vector<Image> frames;
        std::FILE* in = std::fopen(frames_path_.c_str(), "rb");
        if (in == nullptr) return frames;
        for (Image frame; graphics::frame_stream::read(in, frame) == graphics::frame_stream::Read::Frame;)
            frames.push_back(std::move(frame));
        std::fclose(in);
        return frames;
    }

    // The active page as the kit captures it.
    Image active_page() {
        std::vector<unsigned char> block(imagesize(0, 0, kWidth - 1, kHeight - 1));
        getimage(0, 0, kWidth - 1, kHeight - 1, block.data());
        Image page{kWidth, kHeight};
        std::memcpy(page.pixels.data(), block.data() + 16, page.pixels.size() * 4);
        return page;
    }

    // Draws a solid colour over the active page through an image block.
    void paint(std::uint32_t colour) {
        std::vector<std::uint32_t> block(4 + std::size_t(kWidth) * kHeight, colour);
        // A block the kit made, so the tag and size are right, then recoloured.
        getimage(0, 0, kWidth - 1, kHeight - 1, block.data());
        std::fill(block.begin() + 4, block.end(), colour);
        putimage(0, 0, block.data(), COPY_PUT);
    }

    static constexpr int kWidth = 13, kHeight = 11;
    support::TempDir dir_;
    std::string frames_path_ = dir_.file("frames");
};

Image solid(std::uint32_t colour) { return Image{13, 11, colour}; }

TEST_F(Kit, BeforeTheWindowNothingHappensAndNothingWaits) {
    // The headless window is set up, so an operation that opened it would
    // leave frames behind; the picture would draw, the block would show a
    // capture.
    support::set_env("GRAPHICS_WINDOW", "headless");
    support::set_env("GRAPHICS_HEADLESS_FRAMES", frames_path_);
    const std::string picture = dir_.write("white.bmp", pictures::encode_bmp(Image{4, 4, 0xFFFFFF}, {.bits = 24}));
    std::vector<unsigned char> block(imagesize(0, 0, 3, 3), 0xEE);
    const auto untouched = block;
    ::testing::internal::CaptureStderr();
    setactivepage(3);
    readimagefile(picture.c_str(), 0, 0, 12, 10);
    getimage(0, 0, 3, 3, block.data());
    putimage(0, 0, block.data(), COPY_PUT);
    cleardevice();
    setvisualpage(1);
    swapbuffers();
    setactivepage(3);
    delay(0);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(getch(), 0);  // at once: with no window, no key would ever come
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(block, untouched) << "getimage wrote into the block";
    EXPECT_FALSE(std::filesystem::exists(frames_path_)) << "a window was opened";

    // The window opens as if nothing had been asked before it: page 0 black
    // and shown, and drawing going to it.
    open();
    paint(0x0A0B0C);
    setvisualpage(0);
    const auto frames = shown();
    ASSERT_EQ(frames.size(), 2u) << "page 0 is not the one drawn on";
    EXPECT_TRUE(support::same_pixels(solid(BLACK), frames[0], "opening"));
    EXPECT_TRUE(support::same_pixels(solid(0x0A0B0C), frames[1], "page 0 drawn on"));
}

TEST_F(Kit, OpeningShowsPageZeroBlack) {
    open();
    const auto frames = shown();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(support::same_pixels(solid(BLACK), frames[0], "opening"));
}

TEST_F(Kit, PagesKeepWhatIsDrawnOnThem) {
    open();
    const std::uint32_t colours[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    for (int page = 0; page < 4; ++page) {
        setactivepage(page);
        paint(colours[page]);
    }
    for (int page = 0; page < 4; ++page) {
        setactivepage(page);
        EXPECT_TRUE(support::same_pixels(solid(colours[page]), active_page(), "page " + std::to_string(page)));
    }
}

TEST_F(Kit, PageNumbersOutOfRangeChangeNothing) {
    open();
    setactivepage(1);
    paint(0x010203);
    for (int bad : {-1, 4, 1000}) {
        setactivepage(bad);
        setvisualpage(bad);
    }
    EXPECT_TRUE(support::same_pixels(solid(0x010203), active_page(), "still page 1"));
    EXPECT_EQ(shown().size(), 1u);  // still page 0, shown once at opening
}

TEST_F(Kit, SwapbuffersShowsTheDrawnPageAndDrawsOnTheOtherOfItsPair) {
    open();
    struct Step {
        int start;
        std::uint32_t colour;
        int next;
    };
    for (const Step step : {Step{0, 0x0000AA, 1}, Step{1, 0x00AA00, 0}, Step{2, 0xAA0000, 3}, Step{3, 0xAAAAAA, 2}}) {
        setactivepage(step.start);
        paint(step.colour);
        const std::size_t before = shown().size();
        swapbuffers();
        const auto frames = shown();
        ASSERT_EQ(frames.size(), before + 1) << "from page " << step.start;
        EXPECT_TRUE(support::same_pixels(solid(step.colour), frames.back(), "shown after page " + std::to_string(step.start)));
        // Drawing now goes to the other page of the pair; the shown one stays.
        paint(0x123456);
        setvisualpage(step.start);
        EXPECT_EQ(shown().size(), before + 1) << "the shown page was not drawn on: no repaint needed";
        setactivepage(step.next);
        EXPECT_TRUE(support::same_pixels(solid(0x123456), active_page(), "page " + std::to_string(step.next)));
    }
}

TEST_F(Kit, DrawingOnTheShownPageAppearsAtTheNextPause) {
    open();
    paint(0x0F0F0F);  // page 0 is active and shown
    EXPECT_EQ(shown().size(), 1u);
    delay(1);
    const auto frames = shown();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(support::same_pixels(solid(0x0F0F0F), frames[1], "after the pause"));
}

// A program names its files in UTF-8 on every system; on Windows the kit
// opens them through their UTF-16 form, whatever the process's code page.
TEST_F(Kit, APictureWhoseNameHasLettersBeyondAsciiDraws) {
    const std::u8string name = u8"caf\u00e9 \u03a9\u03bc\u03ad\u03b3\u03b1 \u65e5\u672c.bmp";
    std::filesystem::rename(dir_.write("plain.bmp", pictures::encode_bmp(solid(0x336699), {.bits = 24})),
                            std::filesystem::path(dir_.path()) / name);
    open();
    readimagefile(dir_.file(std::string(name.begin(), name.end())).c_str(), 0, 0, kWidth - 1, kHeight - 1);
    EXPECT_TRUE(support::same_pixels(solid(0x336699), active_page(), "the picture of that name"));
}

TEST_F(Kit, CleardeviceFillsTheActivePageBlackOnly) {
    open();
    setactivepage(1);
    paint(0xFFFFFF);
    setactivepage(2);
    paint(0xFFFFFF);
    cleardevice();
    EXPECT_TRUE(support::same_pixels(solid(BLACK), active_page(), "cleared page 2"));
    setactivepage(1);
    EXPECT_TRUE(support::same_pixels(solid(0xFFFFFF), active_page(), "page 1 untouched"));
}

// A clear is kept pending by the kit and dropped by a copy over the whole
// page: what is captured and what is shown after it must be as if the page
// had been filled black at once.
TEST_F(Kit, AfterCleardeviceCaptureAndShowSeeAClearedPage) {
    open();
    // A block the kit made for a w × h rectangle, recoloured.
    const auto block = [](int w, int h, std::uint32_t colour) {
        std::vector<std::uint32_t> b(imagesize(0, 0, w - 1, h - 1) / 4);
        getimage(0, 0, w - 1, h - 1, b.data());
        std::fill(b.begin() + 4, b.end(), colour);
        return b;
    };
    struct Case {
        const char* name;
        int left, top, width, height, op;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {"nothing drawn", 0, 0, 0, 0, COPY_PUT, 0},
        {"a copy inside", 2, 3, 3, 2, COPY_PUT, 0x00AA00},
        {"a copy over the whole page", 0, 0, kWidth, kHeight, COPY_PUT, 0x00AA00},
        {"a copy over all but the first column", 1, 0, kWidth, kHeight, COPY_PUT, 0x00AA00},
        {"a larger copy over all but the last row", -1, -2, kWidth + 2, kHeight + 1, COPY_PUT, 0x00AA00},
        {"an or over the whole page", 0, 0, kWidth, kHeight, OR_PUT, 0x000011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setactivepage(0);
        // Made first: making it captures from the page, which would write the clear.
        const auto drawn = block(std::max(c.width, 1), std::max(c.height, 1), c.colour);
        paint(0xFFFFFF);
        cleardevice();
        if (c.width > 0) putimage(c.left, c.top, drawn.data(), c.op);
        Image expected = solid(BLACK);
        for (int y = std::max(c.top, 0); y < std::min(c.top + c.height, kHeight); ++y)
            for (int x = std::max(c.left, 0); x < std::min(c.left + c.width, kWidth); ++x) expected.at(x, y) = c.colour;
        EXPECT_TRUE(support::same_pixels(expected, active_page(), std::string(c.name) + ", captured"));
        swapbuffers();  // shows page 0
        EXPECT_TRUE(support::same_pixels(expected, shown().back(), std::string(c.name) + ", shown"));
    }
    // Shown before anything else reaches the page's pixels.
    setactivepage(0);
    paint(0xFFFFFF);
    cleardevice();
    swapbuffers();
    EXPECT_TRUE(support::same_pixels(solid(BLACK), shown().back(), "a clear shown"));
}

TEST_F(Kit, ImagesizeCountsTheInclusiveRectangleAndItsHeader) {
    EXPECT_EQ(imagesize(0, 0, 400, 400), 16u + 4u * 401 * 401);
    EXPECT_EQ(imagesize(0, 0, 158, 53), 16u + 4u * 159 * 54);
    EXPECT_EQ(imagesize(158, 53, 0, 0), imagesize(0, 0, 158, 53));
    EXPECT_EQ(imagesize(5, 5, 5, 5), 16u + 4u);
    EXPECT_EQ(imagesize(-2147483647 - 1, 0, 2147483647, 0), 0u);
}

TEST_F(Kit, ANullBlockDoesNothingAndIsNamedOnce) {
    open();
    setactivepage(1);
    paint(0x00FF00);
#ifndef __EMSCRIPTEN__
    ::testing::internal::CaptureStderr();
#endif
    getimage(0, 0, 5, 5, nullptr);
    putimage(0, 0, nullptr, COPY_PUT);
    putimage(0, 0, nullptr, AND_PUT);
    EXPECT_TRUE(support::same_pixels(solid(0x00FF00), active_page(), "page after null blocks"));
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "a wasm test program's standard error cannot be captured: node's descriptor 2 cannot be duplicated there";
#endif
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no image block"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
}

// Memory that getimage did not fill as a block is neither drawn nor read,
// even where it looks like one; AddressSanitizer sees any read past its end.
TEST_F(Kit, ABlockThatGetimageDidNotFillOrAnUnknownOpDrawsNothing) {
    open();
    paint(0x00FF00);
    const unsigned int size = imagesize(0, 0, 3, 3);
    std::vector<unsigned char> block(size);
    getimage(0, 0, 3, 3, block.data());
    std::fill(block.begin() + 16, block.end(), 0x11);  // pixels 0x111111: every op would show

    std::vector<unsigned char> garbage(size, 0xEE);
    std::vector<unsigned char> copy = block;  // a block's bytes, elsewhere
    // A block whose header was changed after getimage to claim more rows
    // than its memory holds.
    std::vector<unsigned char> grown(size);
    getimage(0, 0, 3, 3, grown.data());
    const std::uint32_t rows = 40;
    std::memcpy(grown.data() + 8, &rows, sizeof rows);
    // The block a program allocates for a rectangle too large for one:
    // 0 bytes, which getimage leaves alone.
    const unsigned int none = imagesize(INT_MIN, 0, INT_MAX, 0);
    ASSERT_EQ(none, 0u);
    void* empty = std::malloc(none);
    getimage(INT_MIN, 0, INT_MAX, 0, empty);

    struct Case {
        const char* name;
        const void* block;
    };
    for (const Case& c : {Case{"bytes of no block", garbage.data()}, Case{"a copy of a block", copy.data()},
                          Case{"a header changed to claim more rows", grown.data()},
                          Case{"a block of 0 bytes", empty}}) {
        paint(0x00FF00);
        for (int op : {COPY_PUT, XOR_PUT, OR_PUT, AND_PUT, NOT_PUT}) putimage(0, 0, c.block, op);
        EXPECT_TRUE(support::same_pixels(solid(0x00FF00), active_page(), c.name));
    }
    std::free(empty);

    paint(0x00FF00);
    for (int op : {-1, 5, 99}) putimage(0, 0, block.data(), op);
    EXPECT_TRUE(support::same_pixels(solid(0x00FF00), active_page(), "unknown ops"));
    putimage(2, 2, block.data(), NOT_PUT);  // a known op does draw
    Image expected = solid(0x00FF00);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) expected.at(x, y) = 0xEEEEEE;
    EXPECT_TRUE(support::same_pixels(expected, active_page(), "the block drawn"));
}

// Blocks are allocated as bytes and need not start on any boundary: one at
// each offset from an aligned address draws alike in every mode.
TEST_F(Kit, ABlockAtAnyAddressDrawsInEveryMode) {
    open();
    const unsigned int size = imagesize(0, 0, 2, 2);
    for (std::size_t offset = 0; offset < 4; ++offset) {
        paint(0x00F0F0);
        std::vector<std::uint32_t> memory(size / 4 + 2);
        unsigned char* block = reinterpret_cast<unsigned char*>(memory.data()) + offset;
        getimage(0, 0, 2, 2, block);
        for (int op : {COPY_PUT, XOR_PUT, OR_PUT, AND_PUT, NOT_PUT}) {
            SCOPED_TRACE("offset " + std::to_string(offset) + ", op " + std::to_string(op));
            paint(0x0F0F00);
            putimage(4, 3, block, op);
            const std::uint32_t drawn[] = {0x00F0F0, 0x0FFFF0, 0x0FFFF0, 0x000000, 0xFF0F0F};
            Image expected = solid(0x0F0F00);
            for (int y = 3; y < 6; ++y)
                for (int x = 4; x < 7; ++x) expected.at(x, y) = drawn[op];
            EXPECT_TRUE(support::same_pixels(expected, active_page(), "block at offset " + std::to_string(offset)));
        }
    }
}

TEST_F(Kit, KeysWaitInOrderAndKbhitNeverWaits) {
    open("0:97,0:27,0:200");
    EXPECT_NE(kbhit(), 0);
    EXPECT_EQ(getch(), 97);
    EXPECT_EQ(getch(), 27);
    EXPECT_EQ(getch(), 200);
    EXPECT_EQ(kbhit(), 0);
}

TEST_F(Kit, PastItsBoundTheQueueDropsNewCodesAndTakesCodesAgainOnceThereIsRoom) {
    // A full queue's worth of codes, then one more that finds it full; another
    // code comes after frame 1.
    open("0:97*65536,0:27,1:98");
    int taken = 0;
    while (kbhit() != 0) {
        ASSERT_EQ(getch(), 97) << "after " << taken << " codes";
        ++taken;
    }
    EXPECT_EQ(taken, 65536);
    setvisualpage(1);  // frame 1
    EXPECT_EQ(getch(), 98);
    EXPECT_EQ(kbhit(), 0);
}

TEST_F(Kit, TheKeyLogNamesEachCodeTakenWithThePollItWasSeenIn) {
    const std::string log = dir_.file("keys.log");
    support::set_env("GRAPHICS_KEY_LOG", log);
    open("0:97,0:27,1:200");
    EXPECT_NE(kbhit(), 0);  // poll 1
    EXPECT_EQ(getch(), 97);
    EXPECT_NE(kbhit(), 0);  // poll 2
    EXPECT_NE(kbhit(), 0);  // poll 3
    EXPECT_EQ(getch(), 27);
    setvisualpage(1);
    EXPECT_EQ(getch(), 200);  // taken without a poll of its own
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1 97\n3 27\n3 200\n");
}

// Key scripts of the headless window that mean nothing, or more codes than it
// takes: the window is not opened.
class KitBadKeyScript : public ::testing::TestWithParam<const char*> {};

TEST_P(KitBadKeyScript, EndsWithOneLineAndStatus1) {
    support::set_env("GRAPHICS_WINDOW", "headless");
    support::set_env("GRAPHICS_HEADLESS_KEYS", GetParam());
    EXPECT_EXIT_OR_SKIP(initwindow(10, 10), ::testing::ExitedWithCode(1),
                "^graphics: cannot open the window: GRAPHICS_HEADLESS_KEYS=.*: not a list .*\n$");
}

INSTANTIATE_TEST_SUITE_P(Table, KitBadKeyScript,
                         ::testing::Values("5", "x:97", "5:256", "5:-1", "5:97*", "5:97*two", "5:97*-3",
                                           "5:97*16777217", "5:97*16777216,6:98"));

TEST(KitWindow, AKeyLogThatCannotBeWrittenEndsWithOneLineAndStatus1) {
    support::set_env("GRAPHICS_WINDOW", "headless");
    support::set_env("GRAPHICS_KEY_LOG", "/nonexistent-folder/keys.log");
    EXPECT_EXIT_OR_SKIP(initwindow(10, 10), ::testing::ExitedWithCode(1), "^graphics: cannot open the window: GRAPHICS_KEY_LOG=/nonexistent-folder/keys.log: cannot be written .*\n$");
}

// A window that does not open (no display, say) leaves every file the
// settings name as it was: none is made, and none is emptied.
TEST(KitWindow, AWindowThatDoesNotOpenLeavesTheFilesOfTheSettingsAsTheyWere) {
    support::TempDir dir;
    const std::string keys = dir.write("precious.txt", {'k'}), pictures = dir.write("pictures.log", {'p'});
    const std::string log = dir.file("measure.log");
    support::set_env("GRAPHICS_KEY_LOG", keys);
    support::set_env("GRAPHICS_PICTURE_LOG", pictures);
    support::set_env("GRAPHICS_MEASURE_LOG", log);
    graphics::open_windows_with([](const graphics::WindowOptions&, std::string& error) {
        error = "no display";
        return std::unique_ptr<graphics::Window>();
    });
    EXPECT_EXIT_OR_SKIP(initwindow(10, 10), ::testing::ExitedWithCode(1), "^graphics: cannot open the window: no display\n$");
    EXPECT_EQ(support::file_contents(keys), "k");
    EXPECT_EQ(support::file_contents(pictures), "p");
    EXPECT_FALSE(std::filesystem::exists(log));
}

// A write into a file a setting names that fails (a full disk, a folder in
// the way of a PNG picture) is said once, in one line, and nothing more is
// written there; the program runs on.
struct FailedWrite {
    const char* name;
    std::map<std::string, std::string> settings;  // {folder} stands for the test's folder
    std::string line;                             // on standard error
};
void PrintTo(const FailedWrite& c, std::ostream* out) { *out << c.name; }

class KitFailedWrite : public Kit, public ::testing::WithParamInterface<FailedWrite> {};

TEST_P(KitFailedWrite, IsSaidOnceInOneLineAndTheProgramRunsOn) {
    const FailedWrite& c = GetParam();
#ifdef _WIN32
    if (c.settings.begin()->second == "/dev/full") GTEST_SKIP() << "Windows has no /dev/full";
#endif
    std::filesystem::create_directory(dir_.file("frame-00001.png"));  // in the way of frame 1
    const auto folder = [&](std::string text) {
        if (const std::size_t at = text.find("{folder}"); at != std::string::npos) text.replace(at, 8, dir_.path());
        return text;
    };
    // The line as a pattern. On Windows a death test runs in a process of its
    // own, with a folder of its own, whose files this one does not see, and
    // whose name's backslashes a pattern would take for escapes: the folder
    // is any text there.
    const auto in_line = [&](std::string text) {
#ifdef _WIN32
        if (const std::size_t at = text.find("{folder}"); at != std::string::npos) text.replace(at, 8, ".*");
        return text;
#else
        return folder(text);
#endif
    };
    support::set_env("GRAPHICS_WINDOW", "headless");
    support::set_env("GRAPHICS_HEADLESS_KEYS", "0:97,0:98,0:99");
    for (const auto& [name, value] : c.settings) support::set_env(name, folder(value));
    EXPECT_EXIT_OR_SKIP(
        {
            initwindow(kWidth, kHeight);
            for (int frame = 1; frame <= 3; ++frame) {
                setvisualpage(frame % 2);
                readimagefile(dir_.file("missing.bmp").c_str(), 0, 0, 1, 1);
                getch();
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^graphics: " + in_line(c.line) + "; nothing more is written there\n$");
#ifndef _WIN32
    if (c.settings.count("GRAPHICS_HEADLESS_PNG")) {
        EXPECT_TRUE(std::filesystem::exists(dir_.file("frame-00000.png")));
        EXPECT_FALSE(std::filesystem::exists(dir_.file("frame-00002.png")));
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Table, KitFailedWrite,
    ::testing::Values(
        FailedWrite{"Frames", {{"GRAPHICS_HEADLESS_FRAMES", "/dev/full"}},
                    "GRAPHICS_HEADLESS_FRAMES=/dev/full: a write failed \\(No space left on device\\)"},
        FailedWrite{"PictureLog", {{"GRAPHICS_PICTURE_LOG", "/dev/full"}},
                    "GRAPHICS_PICTURE_LOG=/dev/full: a write failed \\(No space left on device\\)"},
        FailedWrite{"KeyLog", {{"GRAPHICS_KEY_LOG", "/dev/full"}},
                    "GRAPHICS_KEY_LOG=/dev/full: a write failed \\(No space left on device\\)"},
        // Written as the process ends.
        FailedWrite{"MeasuringLog", {{"GRAPHICS_MEASURE_LOG", "/dev/full"}},
                    "GRAPHICS_MEASURE_LOG=/dev/full: a write failed \\(No space left on device\\)"},
        FailedWrite{"PngFolder", {{"GRAPHICS_HEADLESS_PNG", "{folder}"}},
                    "GRAPHICS_HEADLESS_PNG={folder}: frame-00001.png was not saved \\(.+\\)"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the kit asked of a window that shows nothing and waits for nothing.
struct WindowCalls {
    int shows = 0;
    int pumps = 0;
    struct Wait {
        graphics::Clock::time_point deadline;
        bool until_key;
    };
    std::vector<Wait> waits;
    bool close_pending = false;  // the next pump or wait reports a close
};

class RecordingWindow final : public graphics::Window {
public:
    explicit RecordingWindow(WindowCalls& calls) : calls_(calls) {}
    void show(const graphics::raster::Page&) override { ++calls_.shows; }
    bool pump(graphics::KeyQueue&) override {
        ++calls_.pumps;
        return !closed();
    }
    bool wait_until(graphics::Clock::time_point deadline, graphics::KeyQueue&, bool until_key) override {
        calls_.waits.push_back({deadline, until_key});
        return !closed();
    }

private:
    bool closed() { return std::exchange(calls_.close_pending, false); }
    WindowCalls& calls_;
};

// The kit in a window that records its calls.
class KitCalls : public ::testing::Test {
protected:
    void open(bool closeflag) {
        graphics::open_windows_with([this](const graphics::WindowOptions&, std::string&) {
            return std::make_unique<RecordingWindow>(calls_);
        });
        initwindow(13, 11, "kit test", 0, 0, false, closeflag);
    }
    WindowCalls calls_;
};

// The window is trusted to wait until the deadline it is given; what the
// kit must do is give the right one, and none for a pause of no length.
TEST_F(KitCalls, DelayWaitsAtLeastTheTimeAskedAndForNoneNotAtAll) {
    open(true);
    for (int ms : {0, -5, INT_MIN}) {
        delay(ms);
        EXPECT_TRUE(calls_.waits.empty()) << "delay(" << ms << ") waited";
    }
    for (int ms : {1, 10, 25, INT_MAX}) {
        SCOPED_TRACE("delay(" + std::to_string(ms) + ")");
        calls_.waits.clear();
        const auto before = graphics::Clock::now();
        delay(ms);
        const auto after = graphics::Clock::now();
        ASSERT_EQ(calls_.waits.size(), 1u);
        EXPECT_FALSE(calls_.waits[0].until_key);
        EXPECT_GE(calls_.waits[0].deadline, before + std::chrono::milliseconds(ms));
        EXPECT_LE(calls_.waits[0].deadline, after + std::chrono::milliseconds(ms));
    }
}

TEST_F(KitCalls, WithoutTheCloseFlagACloseInAPauseIsIgnoredAndThePauseGoesOnToItsEnd) {
    open(false);
    calls_.close_pending = true;
    delay(20);
    ASSERT_EQ(calls_.waits.size(), 2u) << "the pause goes on after the close";
    EXPECT_EQ(calls_.waits[1].deadline, calls_.waits[0].deadline);
}

TEST_F(KitCalls, WithTheCloseFlagACloseInAPauseEndsTheProcessWithStatus0) {
    EXPECT_EXIT_OR_SKIP(
        {
            open(true);
            calls_.close_pending = true;
            delay(20);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Kit, WithoutTheCloseFlagACloseIsIgnored) {
    support::set_env("GRAPHICS_WINDOW", "headless");
    support::set_env("GRAPHICS_HEADLESS_CLOSE", "0");  // closed right after opening
    initwindow(kWidth, kHeight, "kit test", 0, 0, false, false);
    delay(20);
    EXPECT_EQ(kbhit(), 0) << "still running after the close";
}

TEST_F(Kit, WithTheCloseFlagACloseEndsTheProcessWithStatus0) {
    support::set_env("GRAPHICS_WINDOW", "headless");
    support::set_env("GRAPHICS_HEADLESS_CLOSE", "1");
    EXPECT_EXIT_OR_SKIP(
        {
            initwindow(kWidth, kHeight, "kit test", 0, 0, false, true);
            setactivepage(1);
            cleardevice();
            delay(1);
            setvisualpage(1);  // frame 1: the close comes right after it
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(KitWindow, ABadBackendNameEndsWithOneLineAndStatus1) {
    support::set_env("GRAPHICS_WINDOW", "nonesuch");
    EXPECT_EXIT_OR_SKIP(initwindow(10, 10), ::testing::ExitedWithCode(1), "^graphics: cannot open the window: .*nonesuch.*\n$");
}

// A misspelt setting would otherwise be ignored: with the close misspelt, a
// headless getch would wait for ever.
TEST(KitWindow, AMisspeltSettingEndsWithOneLineAndStatus1) {
    support::set_env("GRAPHICS_WINDOW", "headless");
    support::set_env("GRAPHICS_HEADLESS_CLOSES", "1");
    EXPECT_EXIT_OR_SKIP(initwindow(10, 10), ::testing::ExitedWithCode(1),
                "^graphics: cannot open the window: GRAPHICS_HEADLESS_CLOSES=1: no such setting \\(did you mean "
                "GRAPHICS_HEADLESS_CLOSE\\?\\)\n$");
}

TEST(KitWindow, ADrawingAreaOutOfBoundsEndsWithOneLineAndStatus1) {
    support::set_env("GRAPHICS_WINDOW", "headless");
    EXPECT_EXIT_OR_SKIP(initwindow(0, 10), ::testing::ExitedWithCode(1), "cannot open the window: .*0 x 10");
    EXPECT_EXIT_OR_SKIP(initwindow(10, 100000), ::testing::ExitedWithCode(1), "cannot open the window");
}

// The title as the window is given it: UTF-8, which is all that window
// systems take, with what is not UTF-8 replaced, character by character.
TEST(KitTitle, IsUtf8WithEveryBadByteReplaced) {
    const std::string replaced = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string given;
        std::string title;
    } cases[] = {
        {"ASCII", "Windows Graphics", "Windows Graphics"},
        {"UTF-8 of every length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x97", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x97"},
        {"Latin-1", "Caf\xE9 au lait", "Caf" + replaced + " au lait"},
        {"a continuation byte alone", "a\x80" "b", "a" + replaced + "b"},
        {"a sequence cut short, then more", "\xE2\x82" "a", replaced + "a"},
        {"a sequence cut short at the end", "a\xF0\x9F\x9A", "a" + replaced},
        {"an overlong form", "\xC0\xAF\xE0\x80\xAF", replaced + replaced + replaced + replaced + replaced},
        {"a surrogate", "\xED\xA0\x80", replaced + replaced + replaced},
        {"past U+10FFFF", "\xF4\x90\x80\x80", replaced + replaced + replaced + replaced},
        {"bytes never in UTF-8", "\xFE\xFF", replaced + replaced},
        {"the largest character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(graphics::valid_utf8(c.given), c.title) << c.name;

    std::string title;
    WindowCalls calls;
    graphics::open_windows_with([&](const graphics::WindowOptions& options, std::string&) {
        title = options.title;
        return std::make_unique<RecordingWindow>(calls);
    });
    initwindow(10, 10, "Caf\xE9");
    EXPECT_EQ(title, "Caf" + replaced);
}

}  // namespace
