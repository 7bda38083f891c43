// GIF: the first frame, on its logical screen, with or without a global
// colour table, interlaced or not; transparency shown as the colour it has;
// the frames after the first never read; cut or lying files refused.
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture_support.h"
#include "support.h"

namespace {

using namespace picture_support;
using pictures::GifOptions;

// The frame laid on a screen of the given size filled with `fill`.
Image on_screen(const Image& frame, int width, int height, int left, int top, Pixel fill) {
    Image screen(width, height, fill);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) screen.at(left + x, top + y) = frame.at(x, y);
    return screen;
}

TEST(Gif, FirstFrameOnItsScreen) {
    const Pixel kBackground = 0x3366CC;  // in no frame below
    const Image frame = few_colours(23, 17, 200);
    struct Case {
        const char* name;
        Image frame;
        GifOptions options;
        Image expected;
    };
    const Case cases[] = {
        {"the whole screen", frame, {}, frame},
        {"interlaced", frame, {.interlaced = true}, frame},
        {"a local colour table", frame, {.local_colours = true}, frame},
        {"256 colours", few_colours(41, 9, 255), {}, few_colours(41, 9, 255)},
        {"a transparent index shows its colour", frame, {.transparent = 5}, frame},
        {"frames after the first are not drawn", frame, {.background = kBackground, .second_frame = true}, frame},
        {"on a larger screen: the background colour around it", frame,
         {.screen_width = 40, .screen_height = 30, .left = 9, .top = 6, .background = kBackground},
         on_screen(frame, 40, 30, 9, 6, kBackground)},
        {"on a larger screen, interlaced", frame,
         {.screen_width = 30, .screen_height = 20, .left = 7, .top = 3, .background = kBackground, .interlaced = true},
         on_screen(frame, 30, 20, 7, 3, kBackground)},
        {"with no global colour table: black around it", frame,
         {.screen_width = 30, .screen_height = 20, .left = 1, .top = 2, .background = kBackground, .local_colours = true},
         on_screen(frame, 30, 20, 1, 2, 0)},
        {"reaching past the screen: the screen grows", frame,
         {.screen_width = 20, .screen_height = 10, .left = 4, .top = 5, .background = kBackground},
         on_screen(frame, 27, 22, 4, 5, kBackground)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = picture::decode(pictures::encode_gif(c.frame, c.options), {});
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(support::same_pixels(c.expected, image_of(*decoded), std::string("gif ") + c.name));
    }
}

TEST(Gif, InterlacedRowsLandInPlaceAtEveryHeight) {
    // Heights below 8 leave some of the four passes empty.
    for (int height : {1, 2, 3, 4, 5, 7, 8, 9, 12, 17}) {
        SCOPED_TRACE("height " + std::to_string(height));
        Image im(3, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 3; ++x) im.at(x, y) = rgb(y * 10, x * 80, 5);
        const auto decoded = picture::decode(pictures::encode_gif(im, {.interlaced = true}), {});
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(support::same_pixels(im, image_of(*decoded), "gif interlaced"));
    }
}

std::vector<std::uint8_t> with_u16(std::vector<std::uint8_t> b, std::size_t at, unsigned v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
    return b;
}

TEST(Gif, CutOrLyingFilesDrawNothing) {
    // Everything up to the end of the first frame must be there; the trailer
    // and further frames are not read. Not interlaced, the frame's rows are
    // resampled as they come, and a cut after some of them must still draw
    // nothing.
    const Image frame = few_colours(19, 13, 30);
    const auto one = pictures::encode_gif(frame, {.interlaced = true});
    const auto two = pictures::encode_gif(frame, {.second_frame = true});
    support::TempDir dir;
    const std::string path = dir.file("x.gif");
    for (const bool interlaced : {true, false}) {
        const auto placed = pictures::encode_gif(frame, {.screen_width = 21, .screen_height = 16, .left = 1, .top = 2,
                                                         .interlaced = interlaced});
        const std::size_t first_frame_end = placed.size() - 1;  // before the trailer
        for (std::size_t n = 0; n < placed.size(); ++n) {
            SCOPED_TRACE(std::string(interlaced ? "interlaced" : "not interlaced") + ", cut to " + std::to_string(n));
            const std::vector<std::uint8_t> cut(placed.begin(), placed.begin() + std::ptrdiff_t(n));
            dir.write("x.gif", cut);
            Page page(8, 8);
            const bool drawn = bool(picture::draw_file(page, path.c_str(), {0, 0, 7, 7}, {}));
            ASSERT_EQ(picture::decode(cut, {}).has_value(), n >= first_frame_end);
            ASSERT_EQ(drawn, n >= first_frame_end);
            ASSERT_EQ(page.generation(), drawn ? 1u : 0u);
        }
    }
    const std::size_t second_frame = pictures::encode_gif(frame, {}).size() - 1;
    const std::vector<std::uint8_t> second_cut(two.begin(), two.begin() + std::ptrdiff_t(second_frame + 20));
    const auto decoded = picture::decode(second_cut, {});
    ASSERT_TRUE(decoded.has_value()) << "a cut in the second frame leaves the first whole";
    EXPECT_TRUE(support::same_pixels(frame, image_of(*decoded), "gif cut in its second frame"));

    // The screen's size is at bytes 6 and 8; the frame's (after the 13-byte
    // screen and a colour table of 32 entries, the 10-byte frame header) at
    // 13 + 96 + 5 and + 7.
    const std::size_t frame_header = 13 + 96;
    ASSERT_EQ(one[frame_header], 0x2C);
    struct Lie {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Lie lies[] = {
        {"a screen of 65535 x 65535", with_u16(with_u16(one, 6, 65535), 8, 65535)},
        {"a screen of 16385 columns", with_u16(one, 6, 16385)},
        {"a frame of 65535 rows", with_u16(one, frame_header + 7, 65535)},
        {"a frame of 60000 x 60000", with_u16(with_u16(one, frame_header + 5, 60000), frame_header + 7, 60000)},
        {"a frame of no columns", with_u16(one, frame_header + 5, 0)},
        {"a frame at column 65000", with_u16(one, frame_header + 1, 65000)},
        {"no frame at all", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}},
    };
    for (const Lie& l : lies) {
        SCOPED_TRACE(l.name);
        EXPECT_FALSE(picture::decode(l.bytes, {}).has_value());
    }
}

TEST(Gif, ReportsProgressEveryFewHundredRows) {
    support::TempDir dir;
    Page page(7, 20);
    const auto tall = pictures::encode_gif(picture_support::palette_colours(7, 2000, 100), {.interlaced = true});
    const auto calls = picture_support::progress_calls(page, dir.write("tall.gif", tall), {0, 0, 6, 19});
    ASSERT_TRUE(calls.has_value());
    EXPECT_GE(*calls, 5);
}

}  // namespace
