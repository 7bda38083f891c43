// graphics/os/posix.cpp: what only POSIX systems have, a socket under a
// name, a regular file whose reads fail, and broken pipes that would end the
// process.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "os_test.h"
#include "support.h"
#include "system_files.h"

namespace os_test {
namespace {

TEST(File, RefusesASocket) {
    // A socket cannot be opened as a file at all.
    support::TempDir dir;
    const std::string socket_path = dir.file("socket");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    expect_refused({"a socket", socket_path, os::Refusal::CannotOpen, "No such device or address"});
    ::close(socket);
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
