// One run of the close measurement (scripts/close-at-random): the animation
// is started, its window is awaited on the X server that DISPLAY names, and a
// window manager's close (WM_DELETE_WINDOW) is sent a given time after the
// window first appeared. Then the program must end by itself with status 0
// (or by the signal sent in place of the close), within the limit, writing
// nothing on standard error.
//
//   close_run pictures FOLDER
//       writes the test pictures into folders of FOLDER, one per background
//       that takes a while to load, as PGS_img01.jpg (the kit reads a picture
//       by its content): jpeg (a 6000 x 4000 progressive JPEG), bmp (6000 x
//       4000, 24 bits, 72 MB), png (6000 x 4000, interlaced) and gif (6000 x
//       4000, interlaced)
//   close_run PROGRAM FOLDER DELAY_MS LIMIT_S [SIGNAL]
//       one run in FOLDER (a Windows PROGRAM, animation.exe, under wine); prints "delay_ms=D exit_ms=E status=S stderr=B pid=P"
//       (E from the close to the end, B the bytes on standard error, P the
//       program's process id) and
//       exits 0 when the run passed, 1 when not, 2 on a usage error. With a
//       signal number the program is sent that signal in place of the close,
//       and must end by it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "support.h"
#include "x11_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

int write_pictures(const std::string& folder) {
    const support::Image detail = support::fine_detail(6000, 4000);
    support::Image few = detail;  // 128 colours, for GIF
    for (std::uint32_t& p : few.pixels) p = (p & 0x7F) * 0x020301;
    const struct {
        const char* name;
        std::vector<std::uint8_t> background;
    } folders[] = {
        {"jpeg", support::slow_background_jpeg()},
        {"bmp", pictures::encode_bmp(detail)},
        {"png", pictures::encode_png(detail, {.interlaced = true})},
        {"gif", pictures::encode_gif(few, {.interlaced = true})},
    };
    const auto car = pictures::encode_bmp(support::fixture_car());
    const auto mask = pictures::encode_bmp(support::fixture_mask(), {.bits = 1});
    for (const auto& f : folders) {
        const std::string path = folder + "/" + f.name;
        std::error_code error;
        std::filesystem::create_directory(path, error);
        const bool ok = !error && pictures::write_file(path + "/PGS_img01.jpg", f.background) &&
                        pictures::write_file(path + "/carro.bmp", car) && pictures::write_file(path + "/carroM.bmp", mask);
        if (!ok) {
            std::fprintf(stderr, "close_run: cannot write the pictures into %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

int one_run(const std::string& program, const std::string& folder, int delay_ms, int limit_s, int signal) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "close_run: no X server to talk to\n");
        return 1;
    }
    // Requests about a window that has just gone fail harmlessly.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    // The platform's real window, whatever the environment chose.
    support::Process child({.argv = support::command_of(program),
                            .env = {{"GRAPHICS_WINDOW", ""}, {"SDL_VIDEODRIVER", ""}},
                            .folder = folder,
                            .input = support::Stream::inherit(),
                            .errors = support::Stream::capture()});

    const auto limit = std::chrono::seconds(limit_s);
    const auto started = Clock::now();
    Window window = None;
    while (window == None && child.running() && Clock::now() - started < limit) {
        window = support::find_window(display, DefaultRootWindow(display), "Windows Graphics", child.pid());
        if (window == None) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto appeared = Clock::now();
    std::this_thread::sleep_until(appeared + std::chrono::milliseconds(delay_ms));
    const auto closed = Clock::now();
    if (window != None && signal != 0) child.send(signal);
    else if (window != None) support::send_close(display, window);
    while (child.running() && Clock::now() - closed < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    const double exit_ms = ms_since(closed);
    // Killed now if it still runs.
    const support::Ending ending = child.wait(std::chrono::steady_clock::duration::zero());
    const std::string& standard_error = child.errors();
    XCloseDisplay(display);

    std::string how = "status=" + std::to_string(ending.status);
    if (!ending.ended) how = "status=timeout";
    else if (ending.signal != 0) how = "status=signal" + std::to_string(ending.signal);
    else if (window == None) how += " window=none";
    std::printf("delay_ms=%d exit_ms=%.1f %s stderr=%zu pid=%ld\n", delay_ms, exit_ms, how.c_str(),
                standard_error.size(), long(child.pid()));
    if (!standard_error.empty()) std::fprintf(stderr, "%s", standard_error.c_str());
    const bool as_asked = signal != 0 ? ending.ended && ending.signal == signal : ending.succeeded();
    const bool passed = window != None && as_asked && standard_error.empty();
    return passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "pictures") return write_pictures(argv[2]);
    if (argc == 5 || argc == 6)
        return one_run(argv[1], argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argc == 6 ? std::atoi(argv[5]) : 0);
    std::fprintf(stderr, "usage: close_run pictures FOLDER | close_run PROGRAM FOLDER DELAY_MS LIMIT_S [SIGNAL]\n");
    return 2;
}
