// graphics/os/os.h on POSIX: which files are opened for reading and which are
// refused, and why, without ever waiting; reads at any offset; folders for a
// setting; broken pipes.
#include "os/os.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace os = graphics::os;

std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = std::uint8_t(i * 7 + 1);
    return bytes;
}

TEST(File, ReadsAtAnyOffsetUpToItsEnd) {
    support::TempDir dir;
    const auto bytes = counting(1000);
    os::Refusal refusal = os::Refusal::CannotOpen;
    std::string why = "left over";
    const os::File file = os::File::open(dir.write("f", bytes).c_str(), refusal, why);
    ASSERT_TRUE(file);
    EXPECT_EQ(refusal, os::Refusal::None);
    EXPECT_EQ(why, "");
    EXPECT_EQ(file.size(), 1000u);
    struct Read {
        std::uint64_t offset;
        std::size_t asked, got;
    };
    // Out of order, as a decoder's reads may come: a read has no position.
    for (const Read r : {Read{500, 10, 10}, Read{0, 8, 8}, Read{990, 64, 10}, Read{1000, 4, 0}, Read{5000, 4, 0},
                         Read{0, 1000, 1000}, Read{3, 0, 0}}) {
        SCOPED_TRACE(std::to_string(r.offset) + " +" + std::to_string(r.asked));
        std::vector<std::uint8_t> out(r.asked, 0xEE);
        std::string read_why;
        ASSERT_EQ(file.read_at(r.offset, out, read_why), r.got);
        EXPECT_EQ(read_why, "");
        for (std::size_t i = 0; i < r.got; ++i) ASSERT_EQ(out[i], bytes[r.offset + i]) << i;
        for (std::size_t i = r.got; i < r.asked; ++i) ASSERT_EQ(out[i], 0xEE) << "written past the end at " << i;
    }
    // Moved, the file goes with its new owner.
    os::File moved = os::File::open(dir.file("f").c_str(), refusal, why);
    os::File owner = std::move(moved);
    EXPECT_FALSE(moved);
    ASSERT_TRUE(owner);
    std::uint8_t first = 0;
    EXPECT_EQ(owner.read_at(0, {&first, 1}, why), 1u);
    EXPECT_EQ(first, bytes[0]);
}

struct RefusedCase {
    const char* name;
    std::string path;
    os::Refusal refusal;
    std::string why;  // the system's reason, for what it would not open
};

// Each refused before anything is read; none waits (a FIFO with no writer
// would, opened as a file usually is).
TEST(File, RefusesWhatIsNotARegularFileItMayRead) {
    support::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A file the user may not read; root, whom permission bits do not stop,
    // is denied by the injected open failure (support/failing_open.c).
    const std::string denied = dir.write("denied", counting(10));
    std::filesystem::permissions(denied, std::filesystem::perms::none);
    ::setenv("FAIL_OPEN_NAMES", denied.c_str(), 1);
    // A socket cannot be opened as a file at all.
    const std::string socket_path = dir.file("socket");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const RefusedCase cases[] = {
        {"missing", dir.file("missing"), os::Refusal::CannotOpen, "No such file or directory"},
        {"in a missing folder", dir.file("missing/f"), os::Refusal::CannotOpen, "No such file or directory"},
        {"denied", denied, os::Refusal::CannotOpen, "Permission denied"},
        {"a socket", socket_path, os::Refusal::CannotOpen, "No such device or address"},
        {"a folder", dir.path(), os::Refusal::Folder, ""},
        {"a FIFO", fifo, os::Refusal::Pipe, ""},
        {"a device that reads without end", "/dev/zero", os::Refusal::Device, ""},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        os::Refusal refusal = os::Refusal::None;
        std::string why;
        const os::File file = os::File::open(c.path.c_str(), refusal, why);
        EXPECT_FALSE(file);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(why, c.why);
    }
    ::unsetenv("FAIL_OPEN_NAMES");
    ::close(socket);
}

TEST(File, AReadThatFailsSaysWhy) {
    // This process's memory as a file: regular, of size 0, and a read at its
    // start (an address nothing is mapped at) fails.
    os::Refusal refusal = os::Refusal::CannotOpen;
    std::string why;
    const os::File file = os::File::open("/proc/self/mem", refusal, why);
    ASSERT_TRUE(file) << why;
    std::uint8_t out[8] = {};
    EXPECT_EQ(file.read_at(0, out, why), 0u);
    EXPECT_EQ(why, "Input/output error");
}

TEST(Folder, IsCheckedForASetting) {
    support::TempDir dir;
    const std::string file = dir.write("file", {1});
    std::string why;
    EXPECT_EQ(os::check_folder(dir.path().c_str(), why), os::FolderState::Writable);
    EXPECT_EQ(why, "");
    EXPECT_EQ(os::check_folder(file.c_str(), why), os::FolderState::NotAFolder);
    EXPECT_EQ(os::check_folder(dir.file("missing").c_str(), why), os::FolderState::Missing);
    EXPECT_EQ(why, "No such file or directory");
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
