// graphics/os/windows.cpp: what only Windows has, names that must become
// UTF-16 and so must be UTF-8.
#include <gtest/gtest.h>

#include "os_test.h"
#include "support.h"

namespace os_test {
namespace {

TEST(File, ANameThatIsNotUtf8IsRefused) {
    support::TempDir dir;
    // A lone continuation byte, and a Latin-1 letter as a single byte.
    for (const std::string name : {"\x80", "caf\xE9"}) {
        expect_refused({"not UTF-8", dir.file(name), os::Refusal::CannotOpen, "the name is not UTF-8"});
        std::string why;
        EXPECT_EQ(os::check_folder(dir.file(name).c_str(), why), os::FolderState::Missing);
        EXPECT_EQ(why, "the name is not UTF-8");
    }
}

}  // namespace
}  // namespace os_test
