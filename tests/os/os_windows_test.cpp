// graphics/os/windows.cpp: what only Windows has, names that must become
// UTF-16 and so must be UTF-8, and the system's messages for its error codes.
#include <gtest/gtest.h>

#include <string>

#include "os/windows_text.h"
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

// Each error code the kit may report has words, the system's or, where the
// system has none (Wine has none for 433, which it gives for opening a Unix
// socket), the kit's: never a bare number.
TEST(SystemMessage, IsWordsForEveryCodeTheKitMeets) {
    // Not found (file, path), denied, in use, a bad parameter, no such
    // device, a DLL that did not start (a window without a display under
    // Wine), a file that cannot be reached or whose name cannot be resolved.
    for (const unsigned long code : {2ul, 3ul, 5ul, 32ul, 87ul, 433ul, 1114ul, 1920ul, 1921ul}) {
        const std::string text = os::system_message(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find(std::to_string(code)), std::string::npos) << code << ": " << text;
        EXPECT_TRUE(text.back() != '.' && text.back() != '\n' && text.back() != '\r') << code << ": " << text;
    }
}

// A code that no system has a text for (bit 29 marks a program's own codes)
// is named as Windows' error, by its number.
TEST(SystemMessage, NamesACodeWithoutTextByItsNumber) {
    const unsigned long code = 0x20000000ul | 12345ul;
    EXPECT_EQ(os::system_message(code), "Windows error " + std::to_string(code) + ", for which the system has no text");
}

}  // namespace
}  // namespace os_test
