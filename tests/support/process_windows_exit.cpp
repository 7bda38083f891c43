// The end of a test program's process on Windows: it ends only once every
// thread it started has started. GoogleTest starts one in each test program
// (a thread that watches the main thread, to free its thread-local values
// when it ends), and a program whose tests take a few milliseconds can reach
// its end before that thread has run. Wine then ends the thread while it is
// still being made, whose signal handler finds no Windows thread block yet,
// and the process ends by SIGSEGV instead of with the tests' status. Each
// thread counts itself once it runs, through a TLS callback of the program
// (called in each new thread before the code it was started for); at exit,
// the program waits until every other thread the system lists has counted
// itself.
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>

namespace {

// Threads that have started, less those that have ended.
std::atomic<long> running{0};

void NTAPI on_thread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) ++running;
    if (reason == DLL_THREAD_DETACH) --running;
}

// The process's threads other than the caller, as the system lists them:
// those still being made too.
long other_threads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    const DWORD process = GetCurrentProcessId();
    const DWORD self = GetCurrentThreadId();
    long n = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self) ++n;
    CloseHandle(snapshot);
    return n;
}

// Waits, at most 10 s, for the threads still starting.
void wait_for_starting_threads() {
    const ULONGLONG give_up = GetTickCount64() + 10000;
    while (other_threads() > running.load() && GetTickCount64() < give_up) Sleep(1);
}

[[maybe_unused]] const int registered = std::atexit(wait_for_starting_threads);

}  // namespace

// The C runtime's TLS directory lists the callbacks placed between its
// sections .CRT$XLA and .CRT$XLZ, in the order of their names.
extern "C" {
extern const PIMAGE_TLS_CALLBACK support_thread_started;
__attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK support_thread_started = on_thread;
}
