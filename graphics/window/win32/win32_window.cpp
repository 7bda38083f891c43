// The real window on Windows (GRAPHICS_WINDOW=win32, the default there):
// a plain Win32 window drawn through GDI.
//
// Implements: a window whose drawing area has the asked size
// (AdjustWindowRectEx), also one larger than the screen (WM_GETMINMAXINFO),
// its outer corner where it was asked for, its title from UTF-8, not
// resizable; pages in 32-bit top-down DIB sections that the
// backend hands out as page memory, so that a show is one BitBlt of the part
// that may differ (graphics/screen.h's Book) straight from the page, with no
// copy of its own; WM_PAINT repainting from the shown page at any time, also
// during a pause; keys from WM_KEYDOWN and WM_CHAR, and with Alt from
// WM_SYSKEYDOWN and WM_SYSCHAR (win32_keys.h); closes (WM_CLOSE, which Alt+F4
// and the window's close button send); waiting to a deadline while handling
// messages; the show at the monitor's DPI (the program is DPI-aware, per
// monitor: Windows enlarges nothing itself), each page scaled into a show of
// its DIB section (graphics/scaled.h) from which the BitBlt puts it, the
// window moved to the rectangle Windows suggests when it crosses to a monitor
// of another DPI (WM_DPICHANGED), and GRAPHICS_SCALE's scale in place of the
// monitor's. Does not: lend pages to a window system that reads them later
// (GDI has read a page once GdiFlush returns), or destroy its window (the
// process ends with it). Reads no settings of its own.
//
// Timing. A pause ends at a deadline on the steady clock, which is
// QueryPerformanceCounter here, and is waited for on a waitable timer set to
// the time left, in one MsgWaitForMultipleObjectsEx that also wakes for any
// message. Windows' timers fire on its timer tick, 15.6 ms unless a process
// asks for a finer one; the window asks for 1 ms (timeBeginPeriod) for as
// long as the process runs, and where Windows has high-resolution waitable
// timers the timer does not depend on the tick at all. So a wait ends at most
// one 1 ms tick after its deadline, never a 15.6 ms tick, and the deadline
// itself never drifts: each wait is for the time left on the clock, not for a
// count of ticks. Wine's timers are precise whatever the tick, which is why
// this must hold by construction rather than by what a run under Wine shows.
//
// What Windows draws into a window reaches the screen once the program next
// looks at its messages (Wine sends it to the X server then); the kit handles
// messages right after each show, so a frame is not held back to the pause.
#include <windows.h>
#include <mmsystem.h>  // timeBeginPeriod

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "kit_limits.h"
#include "os/windows_text.h"
#include "scaled.h"
#include "screen.h"
#include "win32_keys.h"
#include "window.h"

namespace graphics {

namespace {

constexpr wchar_t kClassName[] = L"graphics window";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;

// The system's message for an error code, for the one line the kit prints
// when no window can be opened. Windows (and Wine without a desktop) may fail
// with no reason set; Wine whose display driver finds no X server to talk to
// names the driver's failure to start, a DLL's.
std::string message_of(DWORD code) {
    if (code == ERROR_SUCCESS) return "no reason given: there may be no desktop to draw on";
    if (code == ERROR_DLL_INIT_FAILED)
        return os::system_message(code) + ": the display driver did not start; under Wine, no X server at DISPLAY";
    return os::system_message(code);
}

// A page's pixels in a DIB section, selected into a memory device context of
// its own, from which a show copies it to the window.
class DibPage final : public raster::PageMemory {
public:
    static std::unique_ptr<DibPage> make(int width, int height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down: the first row first, as the page's rows are
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB, the page's own pixels
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr || bits == nullptr) return nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        if (dc == nullptr) {
            DeleteObject(bitmap);
            return nullptr;
        }
        HGDIOBJ previous = SelectObject(dc, bitmap);
        return std::unique_ptr<DibPage>(new DibPage(bitmap, dc, previous, static_cast<raster::Pixel*>(bits)));
    }
    ~DibPage() override {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    DibPage(const DibPage&) = delete;
    DibPage& operator=(const DibPage&) = delete;

    // A DIB section's rows of 32-bit pixels have no gap, and its memory starts
    // on a page boundary of the system's.
    raster::Pixel* pixels() override { return pixels_; }
    HDC dc() const { return dc_; }

private:
    DibPage(HBITMAP bitmap, HDC dc, HGDIOBJ previous, raster::Pixel* pixels)
        : bitmap_(bitmap), dc_(dc), previous_(previous), pixels_(pixels) {}
    HBITMAP bitmap_;
    HDC dc_;
    HGDIOBJ previous_;
    raster::Pixel* pixels_;
};

// Asks Windows not to stretch the window for the monitor's DPI, for a program
// whose manifest does not say so itself (the animation's does, and then this
// changes nothing).
void become_dpi_aware() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    using Context = BOOL(WINAPI*)(HANDLE);
    using Aware = BOOL(WINAPI*)();
    // Per monitor, version 2: DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2.
    const auto per_monitor = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    if (auto set = reinterpret_cast<Context>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext"))))
        if (set(per_monitor)) return;
    if (auto set = reinterpret_cast<Aware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware"))))
        set();
}

// The DPI of the monitor the window is on, as the program sees it: 96 at
// 100 %. GetDpiForWindow where Windows has it (10 1607 on), else the
// system's DPI.
UINT dpi_of(HWND window) {
    using ForWindow = UINT(WINAPI*)(HWND);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (auto get = user32 != nullptr ? reinterpret_cast<ForWindow>(reinterpret_cast<void*>(
                                           GetProcAddress(user32, "GetDpiForWindow")))
                                     : nullptr)
        if (const UINT dpi = get(window); dpi > 0) return dpi;
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : 96;
}

// The outer size of a window of the style whose drawing area is width ×
// height, at the DPI (its frame and title bar are drawn at that DPI).
SIZE outer_size(int width, int height, UINT dpi) {
    using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    RECT outer{0, 0, width, height};
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto adjust = user32 != nullptr ? reinterpret_cast<ForDpi>(reinterpret_cast<void*>(
                                          GetProcAddress(user32, "AdjustWindowRectExForDpi")))
                                    : nullptr;
    if (adjust == nullptr || !adjust(&outer, kStyle, FALSE, kExStyle, dpi))
        AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

// A timer for the pauses, as precise as Windows offers: a high-resolution
// waitable timer where there is one (Windows 10 1803 on), else an ordinary
// one, which fires on the 1 ms tick asked for.
HANDLE make_timer() {
    constexpr DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return timer;
}

class Win32Window final : public Window {
public:
    explicit Win32Window(const WindowOptions& options)
        : book_(options.width, options.height), options_(options) {}
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Makes the window; false, with the reason in `error`, where Windows
    // will not.
    bool open(const WindowOptions& options, std::string& error) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        // A device context of its own: the window's is fetched once, and keeps
        // what is set on it.
        window_class.style = CS_OWNDC;
        window_class.lpfnWndProc = &Win32Window::procedure;
        window_class.hInstance = instance;
        window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        window_class.hbrBackground = nullptr;  // painted from the page, never erased first
        window_class.lpszClassName = kClassName;
        if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            error = "cannot register its window class (" + message_of(GetLastError()) + ")";
            return false;
        }
        RECT outer{0, 0, options.width, options.height};
        AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
        std::wstring title;
        os::utf16(options.title, title, true);
        window_ = CreateWindowExW(kExStyle, kClassName, title.c_str(), kStyle, options.left,
                                  options.top, outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                  instance, this);
        if (window_ == nullptr) {
            error = "Windows made no window (" + message_of(GetLastError()) + ")";
            return false;
        }
        take_dpi(dpi_of(window_), nullptr);
        dc_ = GetDC(window_);
        timer_ = make_timer();
        if (dc_ == nullptr || timer_ == nullptr) {
            error = "Windows gave the window no " + std::string(dc_ == nullptr ? "device context" : "timer") + " (" +
                    message_of(GetLastError()) + ")";
            return false;
        }
        ShowWindow(window_, SW_SHOWNORMAL);
        SetForegroundWindow(window_);
        return true;
    }

    std::unique_ptr<raster::PageMemory> page_memory(int width, int height) override {
        // A page the window cannot show without a copy is of no use to it:
        // GDI is out of memory, as the kit then says.
        auto page = DibPage::make(width, height);
        if (!page) throw std::bad_alloc();
        return page;
    }

    // GDI may batch its work: a page a BitBlt was asked to read is read only
    // once GDI has flushed.
    void touching(const raster::Page&) override { flush(); }

    void show(const raster::Page& page) override {
        page_ = &page;
        if (scaled_) return show_scaled(page);
        const screen::Area area = book_.to_present(page);
        if (!area.empty()) {
            const HDC from = dc_of(page);
            if (from == nullptr) return paint();
            BitBlt(dc_, area.x, area.y, area.width, area.height, from, area.x, area.y, SRCCOPY);
            unflushed_ = true;
        }
        book_.shown(page, area);
    }

    // The pause before the page is shown: what differs from the screen is
    // found now, so that the show copies only that.
    void prepare(const raster::Page& page) override {
        if (&page == page_) return;
        touching(page);
        if (scaled_)
            scaled_->prepare(page);  // into the show, which GDI has read
        else
            book_.prepare(page);
    }

    bool pump(KeyQueue& keys) override {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) handle(message, keys);
        keys_.flush(keys);
        return !std::exchange(closed_, false);
    }

    // The wait comes first: MWMO_INPUTAVAILABLE ends it at once where
    // messages are already waiting, so a pause handles its messages once
    // they come, and one that gets none looks at the queue once, at its end.
    bool wait_until(Clock::time_point deadline, KeyQueue& keys, bool until_key) override {
        for (;;) {
            const auto left = deadline - Clock::now();
            if (left > Clock::duration::zero()) wait_for_messages(left);
            if (!pump(keys)) return false;
            if (until_key && !keys.empty()) return true;
            if (Clock::now() >= deadline) return true;
        }
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // Sent first of all, before WM_NCCREATE: the window has no self yet.
        if (message == WM_GETMINMAXINFO) {
            allow_any_size(*reinterpret_cast<MINMAXINFO*>(lparam));
            return 0;
        }
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr) {
            switch (message) {
                case WM_CLOSE:
                    // The kit decides: the process ends, or the close is
                    // ignored. The window is never destroyed.
                    self->closed_ = true;
                    return 0;
                case WM_ERASEBKGND:
                    return 1;  // the page paints every pixel
                case kDpiChanged:
                    self->dpi_changed(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
                    return 0;
                case kGetDpiScaledSize:
                    *reinterpret_cast<SIZE*>(lparam) = self->outer_size_at(UINT(wparam));
                    return TRUE;
                case WM_PAINT: {
                    PAINTSTRUCT paint;
                    BeginPaint(window, &paint);
                    EndPaint(window, &paint);
                    self->paint();
                    return 0;
                }
                default:
                    break;
            }
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    // Windows keeps a window within the screen's size and its frame's
    // (CreateWindowEx makes an 8192 × 8192 drawing area as small as the
    // screen, and so does a move), unless the window allows more. The window
    // allows any size a window's coordinates hold, as an X11 window is as
    // large as asked: the drawing area is the size the program asked for, and
    // what lies past the screen is not seen.
    static void allow_any_size(MINMAXINFO& sizes) {
        sizes.ptMaxTrackSize.x = std::max<LONG>(sizes.ptMaxTrackSize.x, SHRT_MAX);
        sizes.ptMaxTrackSize.y = std::max<LONG>(sizes.ptMaxTrackSize.y, SHRT_MAX);
    }

    // Keys are taken from the queue here, before they are dispatched: the
    // key-down first, then the character TranslateMessage made of it. A
    // key-down the program takes is not dispatched, so Windows' own handling
    // never sees Alt or F10 pressed alone, and never starts the menu mode
    // that would take the next key as a menu's (the window has no menu bar).
    void handle(const MSG& message, KeyQueue& keys) {
        switch (message.message) {
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN: {
                const auto vk = unsigned(message.wParam);
                const win32::KeyMessage key{vk, (message.lParam & (1 << 24)) != 0,
                                            MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR), GetKeyState(VK_CONTROL) < 0,
                                            message.message == WM_SYSKEYDOWN && (message.lParam & (1 << 29)) != 0};
                // Alt+F4 is the window's: Windows' own handling closes it.
                if (win32::is_windows_own(key)) break;
                if (keys_.key_down(key, keys)) TranslateMessage(&message);
                return;
            }
            case WM_CHAR:
            case WM_SYSCHAR:
                keys_.character(std::uint16_t(message.wParam), keys);
                return;
            case WM_DEADCHAR:
            case WM_SYSDEADCHAR:
                return;
            default:
                break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // The whole shown page again, black outside it should the drawing area be
    // larger: Windows lost what the window showed.
    void paint() {
        book_.forget();
        if (page_ == nullptr) return;
        if (scaled_) return paint_scaled();
        const HDC from = dc_of(*page_);
        if (from == nullptr) return;
        BitBlt(dc_, 0, 0, page_->width(), page_->height(), from, 0, 0, SRCCOPY);
        paint_black_outside(*page_);
        unflushed_ = true;
        book_.shown(*page_, {});
    }

    // Black where the drawing area is larger than what it shows.
    void paint_black_outside(const raster::Page& shown) {
        RECT client{};
        GetClientRect(window_, &client);
        for (const screen::Area& a : screen::outside(shown, client.right, client.bottom)) {
            if (a.empty()) continue;
            const RECT r{LONG(a.x), LONG(a.y), LONG(a.x + a.width), LONG(a.y + a.height)};
            FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
    }

    // Waits until a message comes or the time is up.
    void wait_for_messages(Clock::duration left) {
        // In units of 100 ns; negative: a time from now.
        LARGE_INTEGER due;
        due.QuadPart =
            -std::max<LONGLONG>(1, LONGLONG(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100));
        if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE))
            MsgWaitForMultipleObjectsEx(1, &timer_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        else
            MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }

    // --- The show at the monitor's DPI ---

    // WM_DPICHANGED and WM_GETDPISCALEDSIZE, which a program aware of each
    // monitor's DPI gets (Windows 10 1703 on).
    static constexpr UINT kDpiChanged = 0x02E0;
    static constexpr UINT kGetDpiScaledSize = 0x02E4;

    // The scale at the DPI: GRAPHICS_SCALE's where it is set.
    scaled::Scale scale_at(UINT dpi) const { return options_.scale.value_or(scaled::Scale{int(dpi), 96}); }

    // The drawing area's size at the DPI: the pages' at its scale.
    SIZE area_at(UINT dpi) const {
        const auto show = scaled::show_size(options_.width, options_.height, scale_at(dpi), limits::kMaxWindowSide);
        return show ? SIZE{show->width, show->height} : SIZE{options_.width, options_.height};
    }
    SIZE outer_size_at(UINT dpi) const {
        const SIZE area = area_at(dpi);
        return outer_size(area.cx, area.cy, dpi);
    }

    // The window takes the DPI: a show of the drawing area's size at its
    // scale, or none at 100 %, and the window's size for it; at its outer
    // corner where it opens, else in the rectangle Windows suggests. A show
    // that GDI has no memory for leaves the pages shown as they are.
    void take_dpi(UINT dpi, const RECT* suggested) {
        const SIZE area = area_at(dpi);
        flush();
        scaled_.reset();
        show_.reset();
        if (area.cx != options_.width || area.cy != options_.height) {
            if (auto memory = DibPage::make(area.cx, area.cy)) {
                show_ = std::make_unique<raster::Page>(area.cx, area.cy, std::move(memory));
                scaled_ = std::make_unique<scaled::ScaledShow>(options_.width, options_.height, *show_);
            }
        }
        book_.forget();
        if (suggested != nullptr) {
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (scaled_ || dpi != 96) {
            const SIZE outer = outer_size_at(dpi);
            SetWindowPos(window_, nullptr, options_.left, options_.top, outer.cx, outer.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        }
        InvalidateRect(window_, nullptr, FALSE);
    }

    // The window crossed to a monitor of another DPI.
    void dpi_changed(UINT dpi, const RECT& suggested) { take_dpi(dpi, &suggested); }

    void show_scaled(const raster::Page& page) {
        flush();  // GDI has read the show
        const screen::Area area = scaled_->present(page);
        if (!area.empty()) {
            BitBlt(dc_, int(area.x), int(area.y), int(area.width), int(area.height), dc_of(*show_), int(area.x),
                   int(area.y), SRCCOPY);
            unflushed_ = true;
        }
        show_->clear_damage();
    }

    void paint_scaled() {
        flush();
        const screen::Area area = scaled_->repaint(*page_);
        BitBlt(dc_, 0, 0, int(area.width), int(area.height), dc_of(*show_), 0, 0, SRCCOPY);
        paint_black_outside(*show_);
        unflushed_ = true;
        show_->clear_damage();
    }

    // Waits until GDI has read what a BitBlt was asked to read.
    void flush() {
        if (std::exchange(unflushed_, false)) GdiFlush();
    }

    static HDC dc_of(const raster::Page& page) {
        const auto* memory = dynamic_cast<const DibPage*>(page.memory());
        return memory != nullptr ? memory->dc() : nullptr;
    }

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HANDLE timer_ = nullptr;
    screen::Book book_;
    const raster::Page* page_ = nullptr;  // the page shown last
    WindowOptions options_;
    // At a scale other than 1, the show of the window's size in a DIB section
    // and the pages scaled into it.
    std::unique_ptr<raster::Page> show_;
    std::unique_ptr<scaled::ScaledShow> scaled_;
    win32::KeyReader keys_;
    bool closed_ = false;
    bool unflushed_ = false;  // a BitBlt may still be reading a page
};

}  // namespace

std::unique_ptr<Window> open_win32_window(const WindowOptions& options, std::string& error) {
    become_dpi_aware();
    // Timers at 1 ms for the rest of the process: a 10 ms pause would
    // otherwise last 15.6 ms.
    timeBeginPeriod(1);
    auto window = std::make_unique<Win32Window>(options);
    if (!window->open(options, error)) return nullptr;
    return window;
}

}  // namespace graphics
