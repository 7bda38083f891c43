// The folder the real window names for libX11's parsed Compose table: where the
// user's settings leave it one to keep, and nowhere else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>

#include "support.h"
#include "window/sdl/x11/x11.h"

namespace {

// One row of the table: the environment and privilege handed to compose_cache_folder, and the
// answer expected. Paths hold a placeholder because the table is built before any test has its
// folder.
struct Case {
    const char* name;
    std::map<std::string, std::string> env;  // "{tmp}" stands for a fresh folder
    bool privileged;
    const char* made;  // the folder answered and made, under {tmp}; nullptr for none
};

// googletest finds this by argument-dependent lookup and prints a failing row by its name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ComposeCacheFolder : public ::testing::TestWithParam<Case> {};

TEST_P(ComposeCacheFolder, IsTheUsersCacheFolderUnlessLibX11HasOneOrKeepsNone) {
    const Case& c = GetParam();
    const support::TempDir tmp;
    ::mkdir((tmp.path() + "/home").c_str(), 0700);
    ::mkdir((tmp.path() + "/home-with-cache").c_str(), 0700);
    ::mkdir((tmp.path() + "/home-with-cache/.compose-cache").c_str(), 0700);
    // A plain file, under which no folder can be made: the last row names it as its cache home.
    tmp.write("a-file", {1});
    std::map<std::string, std::string> env;
    // Each pair is copied, as the row is const: "{tmp}/cache" becomes the folder's path followed
    // by "/cache", the 5 being the length of "{tmp}".
    for (auto [name, value] : c.env) {
        if (const auto at = value.find("{tmp}"); at != std::string::npos) value.replace(at, 5, tmp.path());
        env[name] = value;
    }
    // The lookup answers as getenv does, nullptr for a name not set, so the variables of the
    // test's own process do not reach it through this call.
    const auto folder = graphics::compose_cache_folder(
        [&env](const char* name) {
            const auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        c.privileged);
    if (c.made == nullptr) {
        EXPECT_EQ(folder, std::nullopt);
        return;
    }
    // None of the expected folders exists beforehand, nor do their parents "cache" and
    // "home/.cache", so the call has to make the whole chain.
    const std::string expected = tmp.path() + c.made;
    EXPECT_EQ(folder, expected);
    struct stat st;
    ASSERT_EQ(::stat(expected.c_str(), &st), 0) << "the folder was not made";
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is open to others";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComposeCacheFolder,
    ::testing::Values(
        Case{"UnderTheCacheHome", {{"XDG_CACHE_HOME", "{tmp}/cache"}, {"HOME", "{tmp}/home"}}, false,
             "/cache/graphics-kit/compose"},
        Case{"UnderHomeWithoutCacheHome", {{"HOME", "{tmp}/home"}}, false, "/home/.cache/graphics-kit/compose"},
        Case{"ARelativeCacheHomeIsPassedOver", {{"XDG_CACHE_HOME", "cache"}, {"HOME", "{tmp}/home"}}, false,
             "/home/.cache/graphics-kit/compose"},
        Case{"NoneForRoot", {{"HOME", "{tmp}/home"}}, true, nullptr},
        Case{"NoneWhenTheUserNamedOne", {{"XCOMPOSECACHE", "{tmp}/mine"}, {"HOME", "{tmp}/home"}}, false, nullptr},
        Case{"NoneWhenTheHomeHasLibX11sOwn", {{"HOME", "{tmp}/home-with-cache"}}, false, nullptr},
        Case{"NoneWithoutAHome", {}, false, nullptr},
        Case{"NoneWhenItCannotBeMade", {{"XDG_CACHE_HOME", "{tmp}/a-file"}, {"HOME", "{tmp}/home"}}, false,
             nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
