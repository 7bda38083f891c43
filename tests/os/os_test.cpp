// graphics/os/os.h on every system: which files are opened for reading and
// which are refused, and why, without ever waiting; reads at any offset;
// names beyond ASCII; folders for a setting; the environment's names. What
// only one system has is in that system's file beside this one
// (os_posix_test.cpp, os_windows_test.cpp).
#include "os_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"
#include "system_files.h"

namespace os_test {

std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = std::uint8_t(i * 7 + 1);
    return bytes;
}

void expect_refused(const RefusedCase& c) {
    SCOPED_TRACE(c.name);
    os::Refusal refusal = os::Refusal::None;
    std::string why;
    const os::File file = os::File::open(c.path.c_str(), refusal, why);
    EXPECT_FALSE(file);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(why, c.why);
}

namespace {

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

// Names are UTF-8, whatever the system's own names are made of.
TEST(File, ANameWithLettersBeyondAsciiOpens) {
    support::TempDir dir;
    const std::u8string name = u8"caf\u00e9 \u03a9\u03bc\u03ad\u03b3\u03b1 \u65e5\u672c";
    std::filesystem::rename(dir.write("plain", counting(5)), std::filesystem::path(dir.path()) / name);
    const std::string path = dir.file(std::string(name.begin(), name.end()));
    os::Refusal refusal = os::Refusal::CannotOpen;
    std::string why;
    const os::File file = os::File::open(path.c_str(), refusal, why);
    ASSERT_TRUE(file) << why;
    EXPECT_EQ(file.size(), 5u);
}

// Each refused before anything is read; none waits (a pipe with no writer
// would, opened as a file usually is).
TEST(File, RefusesWhatIsNotARegularFileItMayRead) {
    support::TempDir dir;
    const support::NamedPipe pipe(dir, "pipe");
    const support::DeniedFile denied(dir, "denied", counting(10));
    const support::SystemReasons& reasons = support::system_reasons();
    const RefusedCase cases[] = {
        {"missing", dir.file("missing"), os::Refusal::CannotOpen, reasons.no_such_file},
        {"in a missing folder", dir.file("missing/f"), os::Refusal::CannotOpen, reasons.no_such_folder},
        {"denied", denied.path(), os::Refusal::CannotOpen, reasons.denied},
        {"a folder", dir.path(), os::Refusal::Folder, ""},
        {"a pipe", pipe.path(), os::Refusal::Pipe, ""},
        {"a device", support::device_path(), os::Refusal::Device, ""},
    };
    for (const RefusedCase& c : cases) expect_refused(c);
}

TEST(Folder, IsCheckedForASetting) {
    support::TempDir dir;
    const std::string file = dir.write("file", {1});
    std::string why;
    EXPECT_EQ(os::check_folder(dir.path().c_str(), why), os::FolderState::Writable);
    EXPECT_EQ(why, "");
    EXPECT_EQ(os::check_folder(file.c_str(), why), os::FolderState::NotAFolder);
    EXPECT_EQ(os::check_folder(dir.file("missing").c_str(), why), os::FolderState::Missing);
    EXPECT_EQ(why, support::system_reasons().no_such_file);
}

// The names as getenv matches them: as written, or in capitals where case
// does not tell names apart (Windows); a name that is gone is not listed.
TEST(Environment, NamesEveryVariableOnce) {
    support::set_env("Os_Test_Name", "a=b");
    const auto names = os::environment_names();
#ifdef _WIN32
    const std::string listed = "OS_TEST_NAME";
#else
    const std::string listed = "Os_Test_Name";
#endif
    EXPECT_EQ(std::count(names.begin(), names.end(), listed), 1);
    support::unset_env("Os_Test_Name");
    const auto after = os::environment_names();
    EXPECT_EQ(std::count(after.begin(), after.end(), listed), 0);
    EXPECT_NE(std::find(after.begin(), after.end(), "PATH"), after.end());
}

}  // namespace
}  // namespace os_test
