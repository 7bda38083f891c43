// What the picture tests share: pictures of known colours, reading and
// drawing a file the way readimagefile does, and the check that a file draws
// nothing and leaves the page alone.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "support.h"

namespace picture_support {

namespace picture = graphics::picture;
using graphics::raster::Page;
using graphics::raster::Pixel;
using graphics::raster::Rect;
using support::few_colours;
using support::Image;
using support::image_of;
using support::page_image;
using support::rgb;
using support::TempDir;

inline int red(Pixel p) { return int(p >> 16 & 0xFF); }
inline int green(Pixel p) { return int(p >> 8 & 0xFF); }
inline int blue(Pixel p) { return int(p & 0xFF); }

// A page whose every pixel is distinct and not black, so that anything drawn
// where it should not be, or not drawn where it should, shows.
inline void paint_background(Page& page) {
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) page.row_for_write(y)[x] = 0x100000u | Pixel(y) << 8 | Pixel(x);
    page.mark_changed();
}

// Colours that change at every pixel in both directions; up to 42 × 36 every
// pixel has its own colour, so exact decoders must return each one in place.
inline Image distinct_colours(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = rgb(x * 6 % 256, y * 7 % 256, (x * 31 + y * 17) % 256);
    return im;
}

// Smooth in every channel, which JPEG keeps close.
inline Image gradient(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.at(x, y) = rgb(40 + x * 170 / std::max(1, w - 1), 30 + y * 190 / std::max(1, h - 1),
                              200 - (x + y) * 150 / std::max(1, w + h - 2));
    return im;
}

// `count` distinct colours, mixed across the picture, as a palette holds them.
inline Image palette_colours(int w, int h, int count) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = (x * 13 + y * 7) % count;
            im.at(x, y) = rgb(i, 255 - i, (i * 37) % 256);
        }
    return im;
}

inline int max_channel_difference(const Image& a, const Image& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const Pixel p = a.pixels[i], q = b.pixels[i];
        worst = std::max({worst, std::abs(red(p) - red(q)), std::abs(green(p) - green(q)), std::abs(blue(p) - blue(q))});
    }
    return worst;
}

// A BMP of 9 × 7 distinct colours.
inline std::vector<std::uint8_t> small_bmp(int bits = 24) {
    return pictures::encode_bmp(distinct_colours(9, 7), {bits, false});
}

inline std::vector<std::uint8_t> first_bytes(std::vector<std::uint8_t> bytes, std::size_t n) {
    bytes.resize(n);
    return bytes;
}

// The file read whole and decoded in memory.
inline std::optional<picture::Picture> decode_file(const std::string& path, std::int64_t target_width = 0,
                                                   std::int64_t target_height = 0) {
    const auto bytes = picture::read_file(path.c_str());
    if (!bytes) return std::nullopt;
    return picture::decode(*bytes, picture::DecodeOptions{target_width, target_height, {}});
}

// The file drawn as readimagefile draws it; true when it was.
inline bool draw_file(Page& page, const std::string& path, const Rect& rect) {
    return bool(picture::draw_file(page, path.c_str(), rect, {}));
}

// How often drawing the file into the rectangle of the page reported
// progress; nothing when it did not draw.
inline std::optional<int> progress_calls(Page& page, const std::string& path, const Rect& rect) {
    int calls = 0;
    if (!picture::draw_file(page, path.c_str(), rect, [&calls] { ++calls; })) return std::nullopt;
    return calls;
}

// A file that must draw nothing: it does not decode, it draws into no
// rectangle, and the page keeps its pixels and its generation.
inline void expect_draws_nothing(const std::string& path, const std::string& what) {
    Page page(13, 11);
    paint_background(page);
    const Image before = page_image(page);
    const auto generation = page.generation();
    EXPECT_FALSE(decode_file(path).has_value());
    EXPECT_FALSE(draw_file(page, path, {0, 0, 12, 10}));
    EXPECT_FALSE(draw_file(page, path, {-5, -5, 100, 100}));
    EXPECT_EQ(page.generation(), generation);
    EXPECT_TRUE(support::same_pixels(before, page_image(page), what));
}

struct FailureCase {
    const char* name;
    // Makes the file in the folder and answers the path to read.
    std::function<std::string(const TempDir&)> make;
};

// Each case's file, in a folder of its own, draws nothing.
inline void expect_each_draws_nothing(std::span<const FailureCase> cases) {
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        expect_draws_nothing(c.make(dir), std::string("failure ") + c.name);
    }
}

}  // namespace picture_support
