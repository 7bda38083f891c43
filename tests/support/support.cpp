// Shared test helpers: folders, fixture pictures, picture comparison, and
// running the animation binary with its shown pages streamed back.
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace support {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "animation-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = file(name);
    if (!pictures::write_file(path, bytes)) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string output_folder() {
    const char* dir = std::getenv("TEST_OUTPUT_DIR");
    std::string folder = dir && *dir ? dir : (fs::temp_directory_path() / "animation-test-output").string();
    fs::create_directories(folder);
    return folder;
}

bool save_png(const Image& image, const std::string& path) {
    std::vector<unsigned char> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (std::uint32_t p : image.pixels) {
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

::testing::AssertionResult same_pixels(const Image& expected, const Image& actual, const std::string& what) {
    std::ostringstream why;
    if (expected.width != actual.width || expected.height != actual.height) {
        why << what << ": expected " << expected.width << " x " << expected.height << ", got " << actual.width
            << " x " << actual.height;
    } else {
        for (int y = 0; y < expected.height && why.tellp() == 0; ++y)
            for (int x = 0; x < expected.width; ++x)
                if (expected.at(x, y) != actual.at(x, y)) {
                    why << what << ": first difference at (" << x << ", " << y << "): expected 0x" << std::hex
                        << expected.at(x, y) << ", got 0x" << actual.at(x, y) << std::dec;
                    break;
                }
    }
    if (why.tellp() == 0) return ::testing::AssertionSuccess();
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
    const bool cabin = y >= 4 && y < 18 && x >= 40 + (18 - y) && x <= 120 - (18 - y) / 2;
    const bool wheel = (x - 36) * (x - 36) + (y - 44) * (y - 44) <= 81 || (x - 122) * (x - 122) + (y - 44) * (y - 44) <= 81;
    return body || cabin || wheel;
}

}  // namespace

Image few_colours(int width, int height, int count) {
    Image im(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = (x * 13 + y * 7) % count;
            im.at(x, y) = rgb(i * 37 % 256, 255 - i, i * 101 % 256);
        }
    return im;
}

Image fixture_background() {
    Image im(400, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) im.at(x, y) = rgb(x * 255 / 399, y * 255 / 399, (x + y) % 256);
    return im;
}

Image fixture_car() {
    Image im(159, 54, 0);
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

std::vector<std::uint8_t> slow_background_jpeg() {
    Image photo(6000, 4000);
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) photo.at(x, y) = std::uint32_t((x * 7) ^ (y * 13)) & 0xFFFFFF;
    return pictures::encode_jpeg(photo, {.quality = 90, .progressive = true});
}

Image compose(const Image& background, const Image& car, const Image& mask, int x) {
    Image frame(400, 400);
    for (int y = 0; y < 400; ++y)
        for (int i = 0; i < 400; ++i) frame.at(i, y) = background.at(i, y);
    for (int y = 0; y < car.height; ++y)
        for (int i = 0; i < car.width; ++i) {
            const int px = x - 80 + i, py = 200 + y;
            if (px < 0 || px >= 400 || py < 0 || py >= 400) continue;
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
        if (x < 0 || x > 400) d = -d;
        for (int k : keys_after)
            if (k == f) d = -d;
    }
    return anchors;
}

namespace {

bool read_all(int fd, void* data, std::size_t n) {
    auto* p = static_cast<unsigned char*>(data);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

}  // namespace

std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string item = *e;
        const auto eq = item.find('=');
        if (eq != std::string::npos) env[item.substr(0, eq)] = item.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) env.erase(name);
        else env[name] = value;
    }
    std::vector<std::string> items;
    for (const auto& [name, value] : env) items.push_back(name + "=" + value);
    return items;
}

RunResult run_program(const std::string& program, const RunOptions& options) {
    std::map<std::string, std::string> changes;
    if (options.capture_frames) {
        changes["GRAPHICS_WINDOW"] = "headless";
        changes["GRAPHICS_HEADLESS_FRAMES"] = "/dev/fd/3";
    }
    for (const auto& [name, value] : options.env) changes[name] = value;
    std::vector<std::string> items = environment_with(changes);
    std::vector<char*> envp;
    for (std::string& item : items) envp.push_back(item.data());
    envp.push_back(nullptr);

    int frames[2] = {-1, -1};
    int errors[2];
    if (options.capture_frames && ::pipe2(frames, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (::pipe2(errors, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) ::_exit(126);
        if (options.capture_frames) ::dup2(frames[1], 3);
        ::dup2(errors[1], 2);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    if (options.capture_frames) ::close(frames[1]);
    ::close(errors[1]);

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
    // Reads both pipes until both are closed, or the time is up.
    std::vector<unsigned char> pending;
    bool frames_open = options.capture_frames, errors_open = true;
    while ((frames_open || errors_open) && !result.timed_out) {
        pollfd fds[2] = {{frames_open ? frames[0] : -1, POLLIN, 0}, {errors_open ? errors[0] : -1, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        if (::poll(fds, 2, int(left.count())) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
            std::uint32_t size[2];
            if (!read_all(frames[0], size, sizeof size)) {
                frames_open = false;
            } else {
                Image frame{int(size[0]), int(size[1])};
                if (!read_all(frames[0], frame.pixels.data(), frame.pixels.size() * 4)) frames_open = false;
                else if (options.on_frame) options.on_frame(result.frame_count++, std::move(frame));
                else {
                    result.frames.push_back(std::move(frame));
                    ++result.frame_count;
                }
            }
        }
        if (fds[1].revents) {
            char buffer[4096];
            const ssize_t got = ::read(errors[0], buffer, sizeof buffer);
            if (got <= 0) errors_open = false;
            else result.standard_error.append(buffer, std::size_t(got));
        }
    }
    if (result.timed_out) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (options.capture_frames) ::close(frames[0]);
    ::close(errors[0]);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::string animation_binary() { return ANIMATION_BINARY; }
std::string faults_binary() { return FAULTS_BINARY; }

}  // namespace support
