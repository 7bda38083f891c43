// A program that includes Windows' <conio.h> as well as graphics.h, in either
// order, takes its keys from the kit's window: kbhit and getch are the kit's,
// not the C runtime's, which read the console. Keys typed into the headless
// window show which were called: the console has none waiting, and a getch of
// the console would wait for one. Each case runs in a process of its own, so
// each opens the window afresh.
#include <gtest/gtest.h>

#include "conio_keys.h"
#include "graphics.h"
#include "processes.h"

namespace {

struct IncludeOrder {
    const char* name;
    KeysSeen (*take)();
};

class ConioIncluded : public ::testing::TestWithParam<IncludeOrder> {};

TEST_P(ConioIncluded, KbhitAndGetchAreTheWindows) {
    support::set_env("GRAPHICS_WINDOW", "headless");
    support::set_env("GRAPHICS_HEADLESS_KEYS", "0:97,0:27");
    initwindow(8, 8, "conio test", 0, 0, false, true);
    const KeysSeen seen = GetParam().take();
    EXPECT_NE(seen.waiting, 0);
    EXPECT_EQ(seen.first, 97);
    EXPECT_EQ(seen.second, 27);
    EXPECT_EQ(seen.after, 0);
}

INSTANTIATE_TEST_SUITE_P(, ConioIncluded,
                         ::testing::Values(IncludeOrder{"BeforeGraphicsH", keys_with_conio_first},
                                           IncludeOrder{"AfterGraphicsH", keys_with_conio_last}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
