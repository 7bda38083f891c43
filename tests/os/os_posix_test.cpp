// graphics/os/posix.cpp: what only POSIX systems have, a socket under a
// name, a regular file whose reads fail, and broken pipes that would end the
// process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "os_test.h"
#include "support.h"
#include "system_files.h"

namespace os_test {
namespace {

TEST(File, RefusesASocket) {
    // A socket cannot be opened as a file at all; the system's reason, "No
    // such device or address", would mislead.
    support::TempDir dir;
    const support::NamedSocket socket(dir, "socket");
    expect_refused({"a socket", socket.path(), os::Refusal::NotAFile, ""});
}

TEST(File, AReadThatFailsSaysWhy) {
    // A regular file of size 0 whose read at its start fails.
    const support::FailingFile failing = support::failing_reads_file();
    os::Refusal refusal = os::Refusal::CannotOpen;
    std::string why;
    const os::File file = os::File::open(failing.path.c_str(), refusal, why);
    ASSERT_TRUE(file) << why;
    std::uint8_t out[8] = {};
    EXPECT_EQ(file.read_at(0, out, why), 0u);
    EXPECT_EQ(why, failing.why);
}

TEST(BrokenPipes, AWriteToAPipeWithNoReaderFailsInsteadOfEndingTheProcess) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "a wasm program's pipes are emscripten's own, in its memory, with no signals";
#endif
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    os::ignore_broken_pipes();
    const char byte = 'x';
    errno = 0;
    EXPECT_EQ(::write(ends[1], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[1]);
}

}  // namespace
}  // namespace os_test
