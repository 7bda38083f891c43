// The tests' runner of processes: every stream and pipe reaches the process
// on its own descriptor, the environment and folder are as asked, everything
// written before the end is read back, and each way of ending is told apart.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "processes.h"
#include "support.h"

namespace {

using support::Command;
using support::Stream;

std::string read_pipe(support::Process& process, int fd) {
    return support::read_to_end(process, fd, std::chrono::steady_clock::now() + std::chrono::seconds(60));
}

TEST(Process, StreamsGoWhereAsked) {
    support::TempDir dir;
    const std::string input = dir.write("input", {'i', 'n', '\n'});
    const auto finished = support::run({.argv = {"sh", "-c", "cat; echo out; echo err >&2"},
                                        .input = Stream::file(input),
                                        .output = Stream::capture(),
                                        .errors = Stream::capture()});
    EXPECT_TRUE(finished.ending.succeeded()) << support::describe(finished.ending);
    EXPECT_EQ(finished.output, "in\nout\n");
    EXPECT_EQ(finished.errors, "err\n");
}

// The pipes' ends are opened here at the lowest free numbers, which may be
// the very number an end is to have in the process, or that of an end not
// yet put in place: each must still arrive where asked.
TEST(Process, EachPipeReachesItsOwnDescriptor) {
    support::Process process({.argv = {"sh", "-c", "echo six >&6; echo four >&4; echo three >&3"},
                              .input = Stream::inherit(),
                              .pipes = {6, 4, 3}});
    EXPECT_EQ(read_pipe(process, 6), "six\n");
    EXPECT_EQ(read_pipe(process, 4), "four\n");
    EXPECT_EQ(read_pipe(process, 3), "three\n");
    EXPECT_TRUE(process.wait(std::chrono::seconds(60)).succeeded());
}

TEST(Process, RunsInTheFolderWithTheEnvironmentChanged) {
    support::TempDir dir;
    support::set_env("PROCESS_TEST_REMOVED", "still here");
    const auto finished =
        support::run({.argv = {"sh", "-c", "pwd -P; echo \"$PROCESS_TEST_SET ${PROCESS_TEST_REMOVED-gone}\""},
                      .env = {{"PROCESS_TEST_SET", "set"}, {"PROCESS_TEST_REMOVED", ""}},
                      .folder = dir.path(),
                      .output = Stream::capture()});
    support::unset_env("PROCESS_TEST_REMOVED");
    char real[PATH_MAX];
    ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
    EXPECT_EQ(finished.output, std::string(real) + "\nset gone\n");
}

TEST(Process, ReadsWhatComesWhileItRuns) {
    // More than a pipe holds, on both streams: the process would wait forever
    // for a reader that read only at the end.
    const auto finished = support::run(
        {.argv = {"sh", "-c", "head -c 1000000 /dev/zero; head -c 300000 /dev/zero >&2"},
         .output = Stream::capture(),
         .errors = Stream::capture()},
        std::chrono::seconds(60));
    EXPECT_TRUE(finished.ending.succeeded()) << support::describe(finished.ending);
    EXPECT_EQ(finished.output.size(), 1000000u);
    EXPECT_EQ(finished.errors.size(), 300000u);
}

TEST(Process, ReadsWhatWaitsInThePipesAtTheEnd) {
    support::Process process({.argv = {"sh", "-c", "head -c 60000 /dev/zero; head -c 50000 /dev/zero >&2"},
                              .output = Stream::capture(),
                              .errors = Stream::capture(),
                              .pipes = {3}});
    // Pipe 3 closes as the process ends, with both streams still unread; a
    // moment more, and it has ended before the wait begins.
    char byte;
    EXPECT_EQ(process.read(3, &byte, 1), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(process.wait(std::chrono::seconds(60)).succeeded());
    EXPECT_EQ(process.output().size(), 60000u);
    EXPECT_EQ(process.errors().size(), 50000u);
}

struct EndCase {
    const char* name;
    Command command;
    std::chrono::milliseconds limit;
    bool ended;
    int status;
    int signal;
};

class Ends : public ::testing::TestWithParam<EndCase> {};

TEST_P(Ends, AsTheProcessEnded) {
    const EndCase& c = GetParam();
    const support::Ending ending = support::run(c.command, c.limit).ending;
    EXPECT_EQ(ending.ended, c.ended) << support::describe(ending);
    EXPECT_EQ(ending.status, c.status) << support::describe(ending);
    EXPECT_EQ(ending.signal, c.signal) << support::describe(ending);
}

const auto kLong = std::chrono::milliseconds(60000);

INSTANTIATE_TEST_SUITE_P(
    Process, Ends,
    ::testing::Values(EndCase{"Status", {.argv = {"sh", "-c", "exit 3"}}, kLong, true, 3, 0},
                      EndCase{"Signal", {.argv = {"sh", "-c", "kill -TERM $$"}}, kLong, true, -1, SIGTERM},
                      // Still running at the limit: killed.
                      EndCase{"TimeLimit", {.argv = {"sleep", "60"}}, std::chrono::milliseconds(100), false, -1,
                              SIGKILL},
                      EndCase{"NoSuchProgram", {.argv = {"no-such-program-anywhere"}}, kLong, true, 127, 0},
                      EndCase{"NoSuchFolder", {.argv = {"true"}, .folder = "/no/such/folder"}, kLong, true, 126, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A program of the build runs, by its path alone, also where the build is for
// another machine and runs under an emulator: this test program lists one of
// its tests. Programs of the system, and names looked up in PATH, are left
// as they are.
TEST(Process, RunsTheBuildsOwnProgramsAndLeavesTheSystemsAlone) {
    const auto listed = support::run({.argv = {support::this_program(), "--gtest_list_tests",
                                               "--gtest_filter=Process.StreamsGoWhereAsked"},
                                      .output = Stream::capture()});
    EXPECT_TRUE(listed.ending.succeeded()) << support::describe(listed.ending);
    EXPECT_NE(listed.output.find("StreamsGoWhereAsked"), std::string::npos) << listed.output;

    const std::vector<std::string> own{support::this_program(), "--flag"};
    const std::vector<std::string> run = support::emulated(own);
    ASSERT_GE(run.size(), own.size());
    EXPECT_TRUE(std::equal(own.rbegin(), own.rend(), run.rbegin())) << "the program and its arguments come last";
    for (const std::vector<std::string>& system :
         {std::vector<std::string>{"/bin/sh", "-c", "true"}, {"sh"}, {"/no/such/program"}, {}})
        EXPECT_EQ(support::emulated(system), system);
}

}  // namespace
