// The floor under the animation's frame period on Windows, the counterpart of
// bench/pause_loop.cpp: a loop that only pauses 10 ms per frame, stamped in
// the kit's measuring log format (graphics/measure.h) so that bench/frame_run
// reads it like the program.
//
//   pause_loop.exe          pauses only, with no window
//   pause_loop.exe --put    opens a window with a 400 x 400 drawing area and
//                           puts one unchanged 400 x 400 page in it with
//                           SetDIBitsToDevice every frame
//
// The pause is the plain Win32 one: a deadline 10 ms on the performance
// counter, waited for with MsgWaitForMultipleObjectsEx (handling whatever
// message comes meanwhile), with the timer period at 1 ms (timeBeginPeriod).
// The log is stamped as the kit stamps it: the steady clock and the process's
// CPU time (graphics/os/os.h), "shown" right after the page is put and
// "pause" as the pause starts. GRAPHICS_MEASURE_FRAMES=N ends the loop with
// status 0 right after shown page N; the window's close ends it too.
#include <windows.h>
#include <mmsystem.h>  // timeBeginPeriod

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/os.h"

namespace {

constexpr int kSide = 400;
constexpr std::int64_t kPauseMs = 10;

// The kit's log clock (graphics/measure.cpp): the steady clock, in
// nanoseconds.
std::int64_t monotonic_time() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The events, kept in a buffer of fixed size and written out when it fills
// and at the end, as the kit does.
class Log {
public:
    explicit Log(const char* path) : file_(path ? std::fopen(path, "w") : nullptr) {}
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    ~Log() {
        write_out();
        if (file_) std::fclose(file_);
    }
    void shown() { add(true, graphics::os::process_cpu_time()); }
    void pause() { add(false, 0); }

private:
    struct Event {
        bool shown;
        std::int64_t time, cpu;
    };
    void add(bool shown, std::int64_t cpu) {
        if (file_ == nullptr) return;
        if (count_ == kCapacity) write_out();
        events_[count_++] = {shown, monotonic_time(), cpu};
    }
    void write_out() {
        for (int i = 0; i < count_; ++i) {
            const Event& e = events_[i];
            if (e.shown) std::fprintf(file_, "shown %lld %lld\n", (long long)e.time, (long long)e.cpu);
            else std::fprintf(file_, "pause %lld\n", (long long)e.time);
        }
        count_ = 0;
        if (file_) std::fflush(file_);
    }
    static constexpr int kCapacity = 1024;
    std::FILE* file_;
    Event events_[kCapacity];
    int count_ = 0;
};

bool closed = false;

// Handles every message waiting; false once the window was closed.
bool pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return !closed;
}

// Waits until the performance counter reaches `deadline`, handling messages
// as they come. Each wait is for the milliseconds left, rounded up, so that it
// never ends before the deadline and then waits a whole millisecond more.
bool pause_until(std::int64_t deadline, std::int64_t frequency) {
    for (;;) {
        if (!pump()) return false;
        const std::int64_t left = deadline - counter();
        if (left <= 0) return true;
        const auto ms = DWORD((left * 1000 + frequency - 1) / frequency);
        MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// The page put on screen: a top-down 32-bit DIB, 0x00RRGGBB, as the kit's
// pages are.
struct Page {
    BITMAPINFO info{};
    std::vector<std::uint32_t> pixels;
    Page() : pixels(std::size_t(kSide) * kSide) {
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kSide;
        info.bmiHeader.biHeight = -kSide;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                pixels[std::size_t(y) * kSide + std::size_t(x)] = std::uint32_t(x * 255 / kSide) << 16 |
                                                                  std::uint32_t(y * 255 / kSide) << 8 | 0x40;
    }
    void put(HDC dc) const {
        SetDIBitsToDevice(dc, 0, 0, kSide, kSide, 0, 0, 0, kSide, pixels.data(), &info, DIB_RGB_COLORS);
    }
};

const Page* painted = nullptr;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            closed = true;
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window, &paint);
            if (painted) painted->put(dc);
            EndPaint(window, &paint);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

HWND open_window() {
    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.lpszClassName = L"pause loop";
    if (RegisterClassExW(&window_class) == 0) return nullptr;
    RECT outer{0, 0, kSide, kSide};
    AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
    const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"pause loop", kStyle, 0, 0,
                                        outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                        instance, nullptr);
    if (window != nullptr) ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    const bool put = argc > 1 && std::strcmp(argv[1], "--put") == 0;
    const char* frames_text = std::getenv("GRAPHICS_MEASURE_FRAMES");
    const long frames = frames_text ? std::atol(frames_text) : 100;
    timeBeginPeriod(1);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    Log log(std::getenv("GRAPHICS_MEASURE_LOG"));

    const Page page;
    HWND window = nullptr;
    HDC dc = nullptr;
    if (put) {
        window = open_window();
        dc = window ? GetDC(window) : nullptr;
        if (dc == nullptr) {
            std::fprintf(stderr, "pause_loop: Windows made no window (error %lu)\n", GetLastError());
            return 1;
        }
        painted = &page;
    }
    for (long f = 0;; ++f) {
        if (dc) page.put(dc);
        log.shown();
        if (f >= frames) break;
        if (!pump()) break;
        log.pause();
        if (!pause_until(counter() + kPauseMs * frequency.QuadPart / 1000, frequency.QuadPart)) break;
    }
    timeEndPeriod(1);
    return 0;
}
