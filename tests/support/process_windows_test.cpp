// The tests' runner of processes on Windows: every stream and pipe reaches
// the process (a pipe by the name that stands for its descriptor), the
// environment and folder are as asked, everything written before the end is
// read back, and each way of ending is told apart. The process is
// support/process_child.cpp, which does what its arguments say.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "processes.h"
#include "support.h"

namespace {

using support::Command;
using support::Stream;

// The child's command: its program, then the actions.
Command child(std::vector<std::string> actions) {
    actions.insert(actions.begin(), support::from_tests_folder(PROCESS_CHILD));
    return {.argv = actions};
}

std::string read_pipe(support::Process& process, int fd) {
    return support::read_to_end(process, fd, std::chrono::steady_clock::now() + std::chrono::seconds(60));
}

TEST(Process, StreamsGoWhereAsked) {
    support::TempDir dir;
    const std::string input = dir.write("input", {'i', 'n', '\n'});
    Command command = child({"copy-input", "out", "out", "err", "err"});
    command.input = Stream::file(input);
    command.output = Stream::capture();
    command.errors = Stream::capture();
    const auto finished = support::run(command);
    EXPECT_TRUE(finished.ending.succeeded()) << support::describe(finished.ending);
    EXPECT_EQ(finished.output, "in\nout");
    EXPECT_EQ(finished.errors, "err");
}

TEST(Process, ANullStreamAndAFileStream) {
    support::TempDir dir;
    Command command = child({"copy-input", "out", "to the file"});
    command.output = Stream::file(dir.file("output"));
    EXPECT_TRUE(support::run(command).ending.succeeded());
    std::ifstream written(dir.file("output"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "to the file");
}

// Each pipe is opened by the name /dev/fd/N stands for, in the arguments or
// the environment, and each reaches its own reading end.
TEST(Process, EachPipeReachesItsOwnEnd) {
    Command command = child({"file", "/dev/fd/4", "four", "file", "/dev/fd/3", "three"});
    command.pipes = {4, 3};
    support::Process process(command);
    EXPECT_EQ(read_pipe(process, 4), "four");
    EXPECT_EQ(read_pipe(process, 3), "three");
    EXPECT_TRUE(process.wait(std::chrono::seconds(60)).succeeded());

    Command named = child({"env", "PIPE"});
    named.env = {{"PIPE", "/dev/fd/3"}};
    named.output = Stream::capture();
    named.pipes = {3};
    const auto finished = support::run(named);
    EXPECT_EQ(finished.output.rfind("\\\\.\\pipe\\", 0), 0u) << finished.output;
}

// A pipe the process never opens is as closed once the process has ended.
TEST(Process, APipeNeverOpenedEndsWithTheProcess) {
    Command command = child({"exit", "0"});
    command.pipes = {3};
    support::Process process(command);
    EXPECT_EQ(read_pipe(process, 3), "");
    EXPECT_TRUE(process.wait(std::chrono::seconds(60)).succeeded());
}

TEST(Process, RunsInTheFolderWithTheEnvironmentChanged) {
    support::TempDir dir;
    support::set_env("PROCESS_TEST_REMOVED", "still here");
    Command command = child({"folder", "out", " ", "env", "PROCESS_TEST_SET", "out", " ", "env",
                             "process_test_removed"});
    // Names are the same in any case, as Windows has them.
    command.env = {{"PROCESS_TEST_SET", "set"}, {"Process_Test_Removed", ""}};
    command.folder = dir.path();
    command.output = Stream::capture();
    const auto finished = support::run(command);
    support::unset_env("PROCESS_TEST_REMOVED");
    EXPECT_EQ(finished.output, std::filesystem::path(dir.path()).lexically_normal().string() + " set (unset)");
}

TEST(Process, ReadsWhatComesWhileItRuns) {
    // More than a pipe holds, on both streams: the process would wait forever
    // for a reader that read only at the end.
    Command command = child({"fill", "1000000"});
    command.output = Stream::capture();
    command.errors = Stream::capture();
    const auto finished = support::run(command, std::chrono::seconds(60));
    EXPECT_TRUE(finished.ending.succeeded()) << support::describe(finished.ending);
    EXPECT_EQ(finished.output.size(), 1000000u);
    EXPECT_EQ(finished.errors.size(), 500000u);
}

struct EndCase {
    const char* name;
    Command command;
    std::chrono::milliseconds limit;
    bool ended;
    int status;
};

// Test listings name a case by its name, not its bytes.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class Ends : public ::testing::TestWithParam<EndCase> {};

TEST_P(Ends, AsTheProcessEnded) {
    const EndCase& c = GetParam();
    const support::Ending ending = support::run(c.command, c.limit).ending;
    EXPECT_EQ(ending.ended, c.ended) << support::describe(ending);
    if (c.ended) {
        EXPECT_EQ(ending.status, c.status) << support::describe(ending);
    }
    EXPECT_EQ(ending.signal, 0) << support::describe(ending);
}

const auto kLong = std::chrono::milliseconds(60000);

INSTANTIATE_TEST_SUITE_P(
    Process, Ends,
    ::testing::Values(EndCase{"Status", child({"exit", "3"}), kLong, true, 3},
                      // Still running at the limit: ended.
                      EndCase{"TimeLimit", child({"wait"}), std::chrono::milliseconds(300), false, 0},
                      EndCase{"NoSuchProgram", {.argv = {"no-such-program-anywhere"}}, kLong, true, 127},
                      EndCase{"NoSuchFolder", [] {
                                  Command c = child({"exit", "0"});
                                  c.folder = "C:\\no\\such\\folder";
                                  return c;
                              }(), kLong, true, 126}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
