// The main of a test binary whose tests cannot share a process: the kit opens
// its window once per process and keeps it, so a test that opens one leaves it
// to every test after it. Run with one test selected (as CTest runs each), the
// binary runs it in place. Run with more (with no arguments, or a filter that
// matches several), it runs itself once per selected test, each with
// --gtest_filter naming that test and the rest of its arguments, and ends with
// a summary and a failing status when any of them failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "processes.h"

namespace {

// Set in the environment of the processes that run one test each.
constexpr const char* kOneTestSetting = "TEST_ONE_PER_PROCESS";

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Runs this binary with `args` (argv[0] first) to its end; with `out`, its
// standard output is collected there. Nothing when it could not be started.
std::optional<support::Ending> run_self(const std::vector<std::string>& args, std::string* out) {
    try {
        const support::Finished finished =
            support::run({.argv = args,
                          .program = support::this_program(),
                          .input = support::Stream::inherit(),
                          .output = out != nullptr ? support::Stream::capture() : support::Stream::inherit()});
        if (out != nullptr) *out = finished.output;
        return finished.ending;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool passed(const std::optional<support::Ending>& e) { return e && e->succeeded(); }

// The full names of the tests a --gtest_list_tests run printed.
std::vector<std::string> listed_tests(const std::string& listing) {
    std::vector<std::string> names;
    std::string suite;
    std::size_t at = 0;
    while (at < listing.size()) {
        std::size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        if (line[0] != ' ') {  // "Suite." and perhaps "  # TypeParam = ..."
            suite = line.substr(0, line.find(' '));
            continue;
        }
        const std::size_t first = line.find_first_not_of(' ');
        names.push_back(suite + line.substr(first, line.find(' ', first) - first));
    }
    return names;
}

std::string describe(const std::optional<support::Ending>& e) {
    if (!e) return "could not be started";
    if (e->signal != 0) return std::string("ended by signal ") + std::to_string(e->signal);
    return "exit status " + std::to_string(e->status);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv(kOneTestSetting) != nullptr || GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
#ifdef __EMSCRIPTEN__
    // A wasm test program under node can start no process: it runs in place
    // the tests it is given, which is right for one at a time, as CTest
    // gives them.
    return RUN_ALL_TESTS();
#endif
    // A death test's own process, where GoogleTest starts the program again
    // for one (as on Windows), runs its test in place.
    for (const std::string& arg : args)
        if (starts_with(arg, "--gtest_internal_run_death_test")) return RUN_ALL_TESTS();

    std::vector<std::string> list_args = args;
    list_args.push_back("--gtest_list_tests");
    std::string listing;
    if (!passed(run_self(list_args, &listing))) {
        std::fprintf(stderr, "%s: cannot list its own tests\n", args[0].c_str());
        return 1;
    }
    const std::vector<std::string> tests = listed_tests(listing);
    if (tests.size() <= 1) return RUN_ALL_TESTS();

    support::set_env(kOneTestSetting, "1");
    std::vector<std::string> failed;
    for (const std::string& test : tests) {
        std::vector<std::string> one{args[0]};
        for (std::size_t i = 1; i < args.size(); ++i)
            if (!starts_with(args[i], "--gtest_filter=")) one.push_back(args[i]);
        one.push_back("--gtest_filter=" + test);
        const auto ending = run_self(one, nullptr);
        if (!passed(ending)) failed.push_back(test + " (" + describe(ending) + ")");
    }
    std::printf("\n%zu tests, each in a process of its own: %zu passed, %zu failed\n", tests.size(),
                tests.size() - failed.size(), failed.size());
    for (const std::string& f : failed) std::printf("  failed: %s\n", f.c_str());
    return failed.empty() ? 0 : 1;
}
