// What the picture tests share: pictures of known colours, reading and
// drawing a file the way readimagefile does, and the check that a file draws
// nothing and leaves the page alone.
#pragma once

#include <algorithm>
#include <cmath>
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

// Detail and smooth areas both: what tells one decode from another.
inline Image photo(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.at(x, y) = rgb((x * 255 / std::max(1, w - 1) + (x * y) % 17) % 256, (y * 3 + x / 5) % 256,
                              128 + int(100 * std::sin(x * 0.3) * std::cos(y * 0.2)));
    return im;
}

// Four flat quadrants of clearly different colours: what survives any
// reduction, checked at the middle of each quadrant.
inline constexpr Pixel kQuadrant[4] = {0xD02020, 0x20C040, 0x2040D0, 0xE0E0E0};
inline Image quadrants(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = kQuadrant[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
    return im;
}

struct JpegLayout {
    const char* name;
    pictures::JpegOptions options;
};

// Every layout of the JPEGs cameras and editors write, for photo().
inline const JpegLayout kJpegLayouts[] = {
    {"baseline 4:2:0", {}},
    {"baseline 4:2:2", {.luma_across = 2, .luma_down = 1}},
    {"baseline 4:4:4", {.luma_across = 1, .luma_down = 1}},
    {"baseline 4:4:0", {.luma_across = 1, .luma_down = 2}},
    {"progressive 4:2:0", {.progressive = true}},
    {"progressive 4:2:2", {.progressive = true, .luma_across = 2, .luma_down = 1}},
    {"progressive 4:4:4", {.progressive = true, .luma_across = 1, .luma_down = 1}},
    {"grey", {.grayscale = true}},
    {"grey progressive", {.grayscale = true, .progressive = true}},
    {"restart after every MCU", {.restart_interval = 1}},
    {"restart every 7 MCUs, progressive", {.progressive = true, .restart_interval = 7}},
    {"restart every 3 MCUs, 4:4:4", {.luma_across = 1, .luma_down = 1, .restart_interval = 3}},
    {"quality 50", {.quality = 50}},
    {"Exif and a colour profile", {.camera_markers = true}},
    {"progressive with Exif and a colour profile", {.progressive = true, .camera_markers = true}},
};

// JPEGs of printing inks, for quadrants(): each prints colour (r, g, b) as
// inks that leave (r, g, b) × shade / 255 of the light.
inline const JpegLayout kJpegInks[] = {
    {"CMYK, Adobe", {.colours = pictures::JpegColours::Cmyk}},
    {"CMYK, Adobe, half black", {.colours = pictures::JpegColours::Cmyk, .shade = 128}},
    {"CMYK without a marker", {.colours = pictures::JpegColours::Cmyk, .adobe_marker = false}},
    {"CMYK without a marker, half black",
     {.colours = pictures::JpegColours::Cmyk, .shade = 128, .adobe_marker = false}},
    {"YCCK", {.colours = pictures::JpegColours::Ycck}},
    {"YCCK, a quarter of the light", {.colours = pictures::JpegColours::Ycck, .shade = 64}},
    {"YCCK progressive", {.progressive = true, .colours = pictures::JpegColours::Ycck, .shade = 200}},
};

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
