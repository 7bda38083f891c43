// The scale the X11 window takes from the desktop: GDK_SCALE where it is a
// whole factor, else the server's Xft.dpi / 96 rounded down, else 1.
#include <gtest/gtest.h>

#include "window/sdl/x11/x11.h"

namespace {

TEST(DesktopScale, IsGdkScaleElseXftDpiOver96RoundedDownElseOne) {
    struct Case {
        const char* name;
        const char* gdk_scale;  // nullptr: not set
        const char* resources;  // the server's RESOURCE_MANAGER, nullptr: none
        int scale;
    };
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, 1},
        {"200 %", nullptr, "Xft.dpi:\t192\n", 2},
        {"300 %", nullptr, "Xft.antialias:\t1\nXft.dpi:\t288\nXft.hinting:\t1\n", 3},
        {"text enlarged alone", nullptr, "Xft.dpi:\t120\n", 1},
        {"150 %", nullptr, "Xft.dpi:\t144\n", 1},
        {"a fraction of a dot", nullptr, "Xft.dpi: 191.9\n", 1},
        {"spaces around", nullptr, "  Xft.dpi :  192  \r\n", 2},
        {"the last line unended", nullptr, "Xcursor.size:\t48\nXft.dpi:\t192", 2},
        {"below 96", nullptr, "Xft.dpi:\t72\n", 1},
        {"not a number", nullptr, "Xft.dpi:\tbig\n", 1},
        {"another resource alone", nullptr, "Xft.dpis:\t192\nXcursor.size:\t48\n", 1},
        {"GDK_SCALE first", "3", "Xft.dpi:\t192\n", 3},
        {"GDK_SCALE of 1 turns it off", "1", "Xft.dpi:\t192\n", 1},
        {"GDK_SCALE not a whole factor", "1.5", "Xft.dpi:\t192\n", 2},
        {"GDK_SCALE of 0", "0", nullptr, 1},
        {"GDK_SCALE empty", "", "Xft.dpi:\t288\n", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(graphics::desktop_scale(c.gdk_scale, c.resources), c.scale) << c.name;
}

}  // namespace
