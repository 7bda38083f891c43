// What the tests share: temporary folders, fixture pictures, pages as
// pictures, comparing pictures with a report of the first difference, and
// running the animation binary (through the runner of processes.h) with its
// shown pages streamed back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "picture_write.h"
#include "processes.h"

// EXPECT_EXIT where GoogleTest has death tests. Where it has none, as in a
// wasm test program under node, which can start no process for one, the test
// is skipped at that point, saying why; the statement and the pattern are
// still compiled there.
#if GTEST_HAS_DEATH_TEST
#define EXPECT_EXIT_OR_SKIP(statement, predicate, pattern) EXPECT_EXIT(statement, predicate, pattern)
#else
#define EXPECT_EXIT_OR_SKIP(statement, predicate, pattern) \
    if (false) {                                           \
        statement;                                         \
        static_cast<void>(pattern);                        \
    } else                                                 \
        GTEST_SKIP() << "no death tests here: a process of its own cannot be started"
#endif

namespace support {

using pictures::Image;

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes into a file of the folder and answers its path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::string path_;
};

// What a file holds, or nothing where there is no file to read.
std::optional<std::string> file_contents(const std::string& path);

// Success when both pictures have the same size and pixels. Otherwise the
// failure names the first differing pixel with both values, and both pictures
// are saved as PNG files named after `what` in the test's output folder.
::testing::AssertionResult same_pixels(const Image& expected, const Image& actual, const std::string& what);

// 0x00RRGGBB of three channels.
inline std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b); }

// A decoded picture (anything with width, height and pixels) as an Image.
template <class Decoded>
Image image_of(const Decoded& p) {
    Image image(p.width, p.height);
    image.pixels.assign(p.pixels.begin(), p.pixels.end());
    return image;
}

// A page as an Image: anything with width(), height() and row(y), the start
// of row y's pixels, such as the kit's raster::Page.
template <class Page>
Image page_image(const Page& page) {
    Image image(page.width(), page.height());
    for (int y = 0; y < image.height; ++y)
        std::copy_n(page.row(y), image.width, image.pixels.begin() + std::ptrdiff_t(y) * image.width);
    return image;
}

// A picture of at most `count` colours, mixed across it, for palettes.
Image few_colours(int width, int height, int count);

// Saves a picture as PNG; false on failure.
bool save_png(const Image& image, const std::string& path);

// The folder for pictures a failing test leaves behind.
std::string output_folder();

// The fixture pictures of the program tests: a 400 × 400 background with
// detail in every channel, a 159 × 54 car of many colours, black outside its
// outline, and its two-colour mask (black inside the car, white elsewhere).
Image fixture_background();
Image fixture_car();
Image fixture_mask();

// Their files as the program tests give them to the program: the background
// as PGS_img01.jpg (a JPEG of quality 95), the car as carro.bmp (24 bits) and
// the mask as carroM.bmp (1 bit).
std::vector<pictures::PictureFile> fixture_files();

// A picture of fine detail in every channel, which does not compress well.
Image fine_detail(int width, int height);

// A background that takes a while to load: fine_detail(6000, 4000) as a
// progressive JPEG, encoded.
std::vector<std::uint8_t> slow_background_jpeg();

// The frame the program should show: `background` with the masked car at
// anchor x, left edge x - 80, top edge 200: (background AND mask) OR car.
Image compose(const Image& background, const Image& car, const Image& mask, int x);

// The anchors drawn in frames 0, 1, 2, ... of the program, with key codes read
// at the end of the frames listed in `keys_after` (each once per listing).
std::vector<int> expected_anchors(int frames, const std::vector<int>& keys_after = {});

struct RunResult {
    int exit_status = -1;       // the exit status, or -1 when killed by a signal
    int signal = 0;             // the signal that ended it, if any
    bool timed_out = false;     // killed by run_program after the time limit
    std::string standard_error;
    std::vector<Image> frames;  // headless runs: every shown page, in order
    std::size_t frame_count = 0;  // how many pages were shown
};

struct RunOptions {
    std::string folder;                         // working folder
    std::map<std::string, std::string> env;     // added to (or, empty, removed from) the environment
    bool capture_frames = false;                // headless: stream shown pages back
    // With capture_frames: each shown page is handed here as it comes, with
    // its index, instead of being kept in the result; for long runs.
    std::function<void(std::size_t, Image&&)> on_frame;
    std::chrono::seconds time_limit{60};
};

// Runs `program` with no arguments, standard error read back and standard
// input from /dev/null, and waits for it to end (or kills it after the time
// limit).
RunResult run_program(const std::string& program, const RunOptions& options);

// A path given from the build's folder of the tests, where every test program
// is, as a path from wherever this process runs: what the build names that
// way is found whatever the build machine's paths are to this system (such
// as Windows' under wine). Empty for an empty path.
std::string from_tests_folder(const std::string& path);

// Path of the animation binary under test.
std::string animation_binary();
// The command that runs `program`: a Windows program (a name ending in .exe)
// under wine, which runs it in the very process it starts (wine executes its
// loader in place), so that the process's id is the program's own, the one
// its windows name; a program built for another machine under the build's
// emulator (emulated(), processes.h), which qemu-user runs in the very
// process too; any other program by itself.
std::vector<std::string> command_of(const std::string& program);
// The same program, built so that mallocs of FAIL_MALLOC_SIZE bytes (only the
// FAIL_MALLOC_NTH of them, if set) fail, and so that opening the files named
// in FAIL_OPEN_NAMES (separated by ':') fails with EACCES; and so that the
// faults of tests/support/shm_faults.c can be set (SHM_MINOR_VERSION,
// RAISE_AFTER). Empty where the build has none: the faults are C library
// calls wrapped at link time, which only the Linux build makes.
std::string faults_binary();

}  // namespace support
