// Shared test helpers: folders, fixture pictures, picture comparison, and
// running the animation binary with its shown pages streamed back.
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "window/headless/frame_stream.h"

namespace support {

namespace fs = std::filesystem;

// Gives the tests their temporary folders, computed fixture pictures, pixel comparison and a
// runner for the program under test. The car and its mask are drawn from one outline test, so they
// line up pixel for pixel, and compose() joins them with a background into the frame expected at
// an anchor from expected_anchors(). run_program() collects the pages really shown through a pipe,
// and same_pixels() then compares two pictures and saves both when they differ. Nothing is read
// from picture files: each fixture is made by arithmetic and is the same on every run.
TempDir::TempDir() {
    // A name of random letters, made only where no folder has it, for its
    // owner alone: tests running at once never share one.
    static std::mt19937_64 random{std::random_device{}() ^
                                  std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())};
    const fs::path temp = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "animation-test-%016llx", static_cast<unsigned long long>(random()));
        std::error_code error;
        // A folder that already has the name gives false with no error, so the loop draws another
        // name; a real error, such as a missing parent, ends the attempts at once.
        if (fs::create_directory(temp / name, error)) {
            fs::permissions(temp / name, fs::perms::owner_all, error);
            path_ = (temp / name).string();
            return;
        }
        if (error) break;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // With an error code the removal reports a failure here instead of throwing a filesystem error
    // out of a destructor, which would end the test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::optional<std::string> file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    // An empty file inserts nothing and sets the fail bit of `text`, yet str() still answers an
    // empty string, so empty and unreadable files stay distinct.
    text << in.rdbuf();
    return text.str();
}

std::string TempDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = file(name);
    if (!pictures::write_file(path, bytes)) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string output_folder() {
    const char* dir = std::getenv("TEST_OUTPUT_DIR");
    // A variable set to nothing counts as unset.
    std::string folder = dir && *dir ? dir : (fs::temp_directory_path() / "animation-test-output").string();
    fs::create_directories(folder);
    return folder;
}

bool save_png(const Image& image, const std::string& path) {
    return pictures::write_file(path, pictures::encode_png(image));
}

::testing::AssertionResult same_pixels(const Image& expected, const Image& actual, const std::string& what) {
    std::ostringstream why;
    if (expected.width != actual.width || expected.height != actual.height) {
        why << what << ": expected " << expected.width << " x " << expected.height << ", got " << actual.width
            << " x " << actual.height;
    } else {
        // The empty report doubles as the "no difference yet" flag: the break leaves only the
        // current row, and this condition then stops the rows.
        for (int y = 0; y < expected.height && why.tellp() == 0; ++y)
            for (int x = 0; x < expected.width; ++x)
                if (expected.at(x, y) != actual.at(x, y)) {
                    why << what << ": first difference at (" << x << ", " << y << "): expected 0x" << std::hex
                        << expected.at(x, y) << ", got 0x" << actual.at(x, y) << std::dec;
                    break;
                }
    }
    if (why.tellp() == 0) return ::testing::AssertionSuccess();
    // Whatever is not a letter or digit becomes '_', so "frame 3/a" is saved as
    // frame_3_a-expected.png. Descriptions that differ only in such characters overwrite each
    // other's pictures.
    std::string name = what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const std::string base = output_folder() + "/" + name;
    save_png(expected, base + "-expected.png");
    save_png(actual, base + "-actual.png");
    return ::testing::AssertionFailure() << why.str() << " (pictures saved as " << base << "-*.png)";
}

namespace {

bool car_inside(int x, int y) {
    // An outline with a cabin on a body, wheels below: every row and column
    // changes between car and surround somewhere.
    const bool body = y >= 18 && y <= 44 && x >= 2 && x <= 156;
    // The cabin widens downwards: x runs from 54 to 113 at y = 4, and from 41 to 120 at y = 17.
    const bool cabin = y >= 4 && y < 18 && x >= 40 + (18 - y) && x <= 120 - (18 - y) / 2;
    // Circles of radius 9 around (36, 44) and (122, 44); their lowest row is 53, the last one of
    // the 54-row fixtures.
    const bool wheel = (x - 36) * (x - 36) + (y - 44) * (y - 44) <= 81 || (x - 122) * (x - 122) + (y - 44) * (y - 44) <= 81;
    return body || cabin || wheel;
}

}  // namespace

Image few_colours(int width, int height, int count) {
    Image im(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The index runs from 0 to count - 1, so count must be at least 1. Above 256, 255 - i
            // would turn negative and spill into the other channels. With count 16, pixel (1, 0)
            // has index 13 and the colour (225, 242, 33).
            const int i = (x * 13 + y * 7) % count;
            im.at(x, y) = rgb(i * 37 % 256, 255 - i, i * 101 % 256);
        }
    return im;
}

std::vector<pictures::PictureFile> fixture_files() {
    return {{"PGS_img01.jpg", pictures::encode_jpeg(fixture_background(), {.quality = 95})},
            {"carro.bmp", pictures::encode_bmp(fixture_car(), {.bits = 24})},
            {"carroM.bmp", pictures::encode_bmp(fixture_mask(), {.bits = 1})}};
}

Image fixture_background() {
    Image im(400, 400);
    // Red and green climb from 0 to exactly 255 at 399, while blue wraps after 255, which puts
    // sharp diagonal edges in the picture.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) im.at(x, y) = rgb(x * 255 / 399, y * 255 / 399, (x + y) % 256);
    return im;
}

Image fixture_car() {
    Image im(159, 54, 0);
    // Inside the outline every channel stays between 20 and 242, so no car pixel is black and none
    // overflows its byte.
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 159; ++x)
            if (car_inside(x, y)) im.at(x, y) = rgb(40 + x, 30 + 4 * y, (x * y) % 200 + 20);
    return im;
}

Image fixture_mask() {
    Image im(159, 54, 0xFFFFFF);
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 159; ++x)
            if (car_inside(x, y)) im.at(x, y) = 0;
    return im;
}

Image fine_detail(int width, int height) {
    Image photo(width, height);
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) photo.at(x, y) = std::uint32_t((x * 7) ^ (y * 13)) & 0xFFFFFF;
    return photo;
}

std::vector<std::uint8_t> slow_background_jpeg() {
    return pictures::encode_jpeg(fine_detail(6000, 4000), {.quality = 90, .progressive = true});
}

Image compose(const Image& background, const Image& car, const Image& mask, int x) {
    Image frame(400, 400);
    for (int y = 0; y < 400; ++y)
        for (int i = 0; i < 400; ++i) frame.at(i, y) = background.at(i, y);
    for (int y = 0; y < car.height; ++y)
        for (int i = 0; i < car.width; ++i) {
            // Only the part inside the frame is drawn: at anchor 0 the car starts at -80 and loses
            // its first 80 columns, at anchor 400 it starts at 320 and keeps just those.
            const int px = x - 80 + i, py = 200 + y;
            if (px < 0 || px >= 400 || py < 0 || py >= 400) continue;
            // A white mask pixel keeps the background and the car's black adds nothing to it; a
            // black one clears the background so that the car's colour comes through unmixed.
            frame.at(px, py) = (frame.at(px, py) & mask.at(i, y)) | car.at(i, y);
        }
    return frame;
}

std::vector<int> expected_anchors(int frames, const std::vector<int>& keys_after) {
    std::vector<int> anchors;
    int x = 0, d = 3;
    for (int f = 0; f < frames; ++f) {
        anchors.push_back(x);
        x += d;
        // The turn comes after the step, so the anchor overshoots: 399, 402, 399 on the right and
        // 0, -3, 0 on the left.
        if (x < 0 || x > 400) d = -d;
        // Keys act after the edge test, so one at a turning frame cancels the turn: with a key
        // after frame 133 the anchors go 402, 405, 402, 405. A frame listed twice reverses twice
        // and changes nothing.
        for (int k : keys_after)
            if (k == f) d = -d;
    }
    return anchors;
}

RunResult run_program(const std::string& program, const RunOptions& options) {
    Command command{.argv = {program}, .folder = options.folder, .errors = Stream::capture()};
    if (options.capture_frames) {
        command.env["GRAPHICS_WINDOW"] = "headless";
        command.env["GRAPHICS_HEADLESS_FRAMES"] = "/dev/fd/3";
        command.pipes = {3};
    }
    // Applied last, so a caller's value replaces the headless settings above.
    for (const auto& [name, value] : options.env) command.env[name] = value;
    Process process(command);

    RunResult result;
    // One deadline covers both reading the frames and waiting for the end.
    const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
    if (options.capture_frames) {
        // n bytes, or fewer where the stream ends.
        const auto read_bytes = [&process](void* data, std::size_t n) {
            std::size_t done = 0;
            while (done < n) {
                const std::size_t got = process.read(3, static_cast<unsigned char*>(data) + done, n - done);
                if (got == 0) break;
                done += got;
            }
            return done;
        };
        for (Image frame;;) {
            if (!process.await(3, deadline)) {
                result.timed_out = true;
                break;
            }
            if (graphics::frame_stream::read_from(read_bytes, frame) != graphics::frame_stream::Read::Frame) break;
            // The index passed on is the count before this page, so the first page is 0. The frame
            // is moved away either way and filled anew on the next turn.
            if (options.on_frame) options.on_frame(result.frame_count++, std::move(frame));
            else {
                result.frames.push_back(std::move(frame));
                ++result.frame_count;
            }
        }
    }
    // What the frames left of the limit, which is zero or negative once the deadline has passed.
    const Ending ending = process.wait(deadline - std::chrono::steady_clock::now());
    result.timed_out = result.timed_out || !ending.ended;
    result.exit_status = ending.status;
    result.signal = ending.signal;
    result.standard_error = process.errors();
    return result;
}

std::string from_tests_folder(const std::string& path) {
    // Without this an empty path would come out as the tests' folder itself, and callers could no
    // longer tell that a binary was not built.
    if (path.empty()) return "";
    // An absolute path replaces the folder in the join. The ".." parts are resolved as text alone:
    // "../app/run" beside /b/tests/t gives /b/app/run.
    return (fs::path(this_program()).parent_path() / path).lexically_normal().string();
}

std::string animation_binary() { return from_tests_folder(ANIMATION_BINARY); }

std::vector<std::string> command_of(const std::string& program) {
    if (program.size() > 4 && program.ends_with(".exe")) return {"wine", program};
    return emulated({program});
}
std::string faults_binary() { return from_tests_folder(FAULTS_BINARY); }

}  // namespace support
