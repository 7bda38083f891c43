// Runs a program a few times in the kit's measuring mode and prints one line of
// figures, each the median over the runs:
//
//   frame_run [--runs R] [--frames N] [--dir FOLDER] [--label TEXT] [--user NAME] [--wine] [--also PID]
//             -- PROGRAM [ARGS...]
//
// With --user (when started as root), the program runs as that user, with a
// home folder of its own made for these runs, as a program started from a
// desktop runs: what the program keeps in the user's cache folder on its first
// run it finds on later ones.
//
// The program runs in FOLDER with GRAPHICS_MEASURE_LOG and
// GRAPHICS_MEASURE_FRAMES set (see graphics/measure.h), so it ends by itself
// after N shown pages. Measured from outside: the time from just before the
// process is made, its CPU time and its peak resident memory (wait4). From the
// log: the period between shown pages, the CPU time per shown page, the time
// from each shown page to the next pause (the composition of a frame and what
// comes with it), and the time of shown page 2, the first with the car in the
// animation. Runs are 0.3 s apart, so that each starts with the window system
// idle, as a program started by hand does.
//
// With --wine, PROGRAM is a Windows program's start under Wine (wine, which
// becomes the program in the same process). Its log's clock is then Wine's
// performance counter, which is CLOCK_MONOTONIC_RAW in steps of 100 ns, and
// the CPU times in its log move in steps of 10 to 20 ms, too coarse for a
// frame: the CPU per frame is then taken from outside, from the process's CPU
// clock read every few milliseconds while it runs, over the shown pages
// between the first and the last reading inside the frame loop; and one more
// column gives the time of shown page 0, the first page on screen. With
// --also, the CPU time that another process (the Wine server) takes over those
// same readings is given per frame in the last column.
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <optional>
#include <vector>

namespace {

std::int64_t read_ns(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return -1;
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const std::size_t i = std::size_t(at);
    if (i + 1 >= v.size()) return v.back();
    return v[i] + (v[i + 1] - v[i]) * (at - double(i));
}

double median(const std::vector<double>& v) { return quantile(v, 0.5); }

struct Figures {
    double period_median_ms, period_p99_ms, cpu_per_frame_ms, compose_median_ms, compose_p99_ms;
    double first_car_ms, cpu_total_ms, peak_rss_mb, first_page_ms, also_cpu_per_frame_ms;
};

// How the program is measured: natively, or under Wine (see above), with or
// without another process's CPU time beside it.
struct Measuring {
    bool wine = false;
    pid_t also = 0;
};

// A reading of the CPU clocks while the program runs: the log's clock, the
// program's CPU time and the other process's, in nanoseconds.
struct Reading {
    std::int64_t time, cpu, also_cpu;
};

clockid_t cpu_clock_of(pid_t pid) {
    clockid_t clock{};
    if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0) return clockid_t(-1);
    return clock;
}

// Waits for the child to end, reading its CPU clock every 5 ms meanwhile when
// `readings` is given.
pid_t wait_reading(pid_t child, int& status, rusage& usage, clockid_t time_clock, pid_t also,
                   std::vector<Reading>* readings) {
    if (readings == nullptr) return wait4(child, &status, 0, &usage);
    const clockid_t cpu = cpu_clock_of(child), also_cpu = cpu_clock_of(also);
    for (;;) {
        const pid_t ended = wait4(child, &status, WNOHANG, &usage);
        if (ended != 0) return ended;
        const std::int64_t time = read_ns(time_clock), used = read_ns(cpu);
        if (used >= 0) readings->push_back({time, used, also > 0 ? read_ns(also_cpu) : 0});
        const timespec pause{0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
}

struct Run {
    int status;
    Figures figures;
};

// Whom the program runs as: nothing for this process's own user.
struct User {
    uid_t uid;
    gid_t gid;
    std::string home;
};

bool run_once(const std::vector<char*>& argv, const std::string& folder, const std::string& log_path,
              const std::optional<User>& user, int frames, const Measuring& measuring, Figures& out) {
    const std::string frames_text = std::to_string(frames);
    const clockid_t time_clock = measuring.wine ? CLOCK_MONOTONIC_RAW : CLOCK_MONOTONIC;
    const std::int64_t start = read_ns(time_clock);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (user) {
            if (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0) _exit(126);
            setenv("HOME", user->home.c_str(), 1);
            unsetenv("XDG_CACHE_HOME");
        }
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        setenv("GRAPHICS_MEASURE_LOG", log_path.c_str(), 1);
        setenv("GRAPHICS_MEASURE_FRAMES", frames_text.c_str(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    std::vector<Reading> readings;
    if (wait_reading(child, status, usage, time_clock, measuring.also, measuring.wine ? &readings : nullptr) != child)
        return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "frame_run: %s ended with status %d\n", argv[0], status);
        return false;
    }
    std::ifstream in(log_path);
    std::vector<double> shown_time, shown_cpu, pause_time;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        long long t = 0, c = 0;
        fields >> kind >> t;
        if (kind == "shown") {
            fields >> c;
            shown_time.push_back(double(t - start) / 1e6);
            shown_cpu.push_back(double(c) / 1e6);
        } else if (kind == "pause") {
            pause_time.push_back(double(t - start) / 1e6);
        }
    }
    if (shown_time.size() < 4) {
        std::fprintf(stderr, "frame_run: the log holds %zu shown pages\n", shown_time.size());
        return false;
    }
    // Loop frames begin with shown page 2; periods are counted between them.
    std::vector<double> periods, composes;
    for (std::size_t i = 3; i < shown_time.size(); ++i) periods.push_back(shown_time[i] - shown_time[i - 1]);
    for (double p : pause_time) {
        const auto next = std::upper_bound(shown_time.begin(), shown_time.end(), p);
        if (next == shown_time.begin()) continue;
        composes.push_back(p - *(next - 1));
    }
    const std::size_t last = shown_time.size() - 1;
    out.period_median_ms = median(periods);
    out.period_p99_ms = quantile(periods, 0.99);
    out.cpu_per_frame_ms = (shown_cpu[last] - shown_cpu[2]) / double(last - 2);
    out.also_cpu_per_frame_ms = 0;
    if (measuring.wine) {
        // The first and the last reading taken after shown page 2 and before
        // the last shown page, and the shown pages between them.
        const auto in_loop = [&](const Reading& r) {
            const double at = double(r.time - start) / 1e6;
            return at > shown_time[2] && at < shown_time[last];
        };
        const auto first = std::find_if(readings.begin(), readings.end(), in_loop);
        const auto end = std::find_if(readings.rbegin(), readings.rend(), in_loop);
        const std::ptrdiff_t between =
            first == readings.end()
                ? 0
                : std::upper_bound(shown_time.begin(), shown_time.end(), double(end->time - start) / 1e6) -
                      std::upper_bound(shown_time.begin(), shown_time.end(), double(first->time - start) / 1e6);
        if (between < 10) {
            std::fprintf(stderr, "frame_run: only %td shown pages between readings of the CPU clock\n", between);
            return false;
        }
        out.cpu_per_frame_ms = double(end->cpu - first->cpu) / 1e6 / double(between);
        out.also_cpu_per_frame_ms = double(end->also_cpu - first->also_cpu) / 1e6 / double(between);
    }
    out.compose_median_ms = median(composes);
    out.compose_p99_ms = quantile(composes, 0.99);
    out.first_car_ms = shown_time[2];
    out.first_page_ms = shown_time[0];
    out.cpu_total_ms = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
                       (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
    out.peak_rss_mb = double(usage.ru_maxrss) / 1024.0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3, frames = 300;
    std::string folder, label = "program", user_name;
    Measuring measuring;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string arg = argv[at];
        if (arg == "--") {
            ++at;
            break;
        }
        if (at + 1 >= argc) break;
        if (arg == "--runs") runs = std::atoi(argv[++at]);
        else if (arg == "--frames") frames = std::atoi(argv[++at]);
        else if (arg == "--dir") folder = argv[++at];
        else if (arg == "--label") label = argv[++at];
        else if (arg == "--user") user_name = argv[++at];
        else if (arg == "--also") measuring.also = std::atoi(argv[++at]);
        else if (arg == "--wine") measuring.wine = true;
        else break;
    }
    if (at >= argc || runs < 1 || frames < 4) {
        std::fprintf(stderr, "usage: frame_run [--runs R] [--frames N] [--dir FOLDER] [--label TEXT] [--user NAME] "
                     "[--wine] [--also PID] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    std::vector<char*> child_argv(argv + at, argv + argc);
    child_argv.push_back(nullptr);
    char log_template[] = "/tmp/frame_run_XXXXXX";
    const int fd = mkstemp(log_template);
    if (fd < 0) return 1;
    close(fd);
    std::optional<User> user;
    char home_template[] = "/tmp/frame_run_home_XXXXXX";
    if (!user_name.empty()) {
        const passwd* entry = getpwnam(user_name.c_str());
        if (entry == nullptr || mkdtemp(home_template) == nullptr) {
            std::fprintf(stderr, "frame_run: no user %s, or no home folder for it\n", user_name.c_str());
            unlink(log_template);
            return 1;
        }
        user = User{entry->pw_uid, entry->pw_gid, home_template};
        if (chown(home_template, user->uid, user->gid) != 0 || chown(log_template, user->uid, user->gid) != 0) {
            std::fprintf(stderr, "frame_run: cannot hand the home folder and the log to %s\n", user_name.c_str());
            unlink(log_template);
            rmdir(home_template);
            return 1;
        }
    }
    const auto clean_up = [&] {
        unlink(log_template);
        if (user) std::filesystem::remove_all(user->home);
    };

    std::vector<Figures> all;
    for (int r = 0; r < runs; ++r) {
        // The X server tears down the last run's window and connection after
        // that process has ended; a run started at once would wait for it.
        if (r > 0) usleep(300'000);
        Figures f{};
        if (!run_once(child_argv, folder, log_template, user, frames, measuring, f)) {
            clean_up();
            return 1;
        }
        all.push_back(f);
    }
    clean_up();
    const auto med = [&](double Figures::*field) {
        std::vector<double> v;
        for (const Figures& f : all) v.push_back(f.*field);
        return median(v);
    };
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.1f | %.1f |", label.c_str(),
                med(&Figures::period_median_ms), med(&Figures::period_p99_ms), med(&Figures::cpu_per_frame_ms),
                med(&Figures::compose_median_ms), med(&Figures::compose_p99_ms), med(&Figures::peak_rss_mb),
                med(&Figures::first_car_ms));
    if (measuring.wine) std::printf(" %.1f |", med(&Figures::first_page_ms));
    if (measuring.also > 0) std::printf(" %.3f |", med(&Figures::also_cpu_per_frame_ms));
    std::printf("\n");
    return 0;
}
