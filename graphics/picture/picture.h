// Pictures: reading a picture file, decoding it by its content, and drawing it
// stretched over a rectangle of a page. The decoders live in jpeg.cpp, png.cpp,
// gif.cpp and bmp.cpp beside this file, the resampling in scale.cpp; this
// module chooses between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kit_limits.h"
#include "raster.h"

namespace graphics::picture {

using raster::Pixel;

// A decoded picture: width × height colour values, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
};

// True when a width × height picture is within the kit's bounds on a decoded
// picture (graphics/limits.h).
bool within_bounds(std::int64_t width, std::int64_t height);
// Why it is not, for an Outcome; empty when it is.
std::string bounds_failure(std::int64_t width, std::int64_t height);

// What decoding needs besides the bytes: the size the picture will be drawn at,
// which lets a decoder that can reduce while decoding (JPEG) do so, and a call
// made now and then during long decodes so that the window stays responsive.
struct DecodeOptions {
    std::int64_t target_width = 0;   // 0: no reduction
    std::int64_t target_height = 0;
    std::function<void()> progress;
};

// Whether a picture was read and decoded whole and, where it was not, why, in
// a few words for a person who wonders why the picture does not appear ("cut
// short", "not a picture the kit reads", libjpeg's own message, ...).
struct [[nodiscard]] Outcome {
    bool decoded = true;
    std::string why;
    explicit operator bool() const { return decoded; }
};
inline Outcome failed(std::string why) { return {false, std::move(why)}; }

enum class Format { Unknown, Jpeg, Png, Gif, Bmp };
Format sniff(std::span<const std::uint8_t> bytes);

// Decodes the bytes by their content; nothing for an unknown format or a picture
// that cannot be decoded whole.
std::optional<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// The whole content of the regular file at `path`, or nothing when it is not a
// regular file, cannot be read, or is larger than the kit's bound on a picture
// file. Opening never waits (a FIFO under the name is refused, not read).
std::optional<std::vector<std::uint8_t>> read_file(const char* path);

// Resamples a picture that arrives row by row, from the top, into a rectangle
// of a page, keeping only what falls on the page; nothing reaches the page
// until commit. The rule (see graphics.h): at the same size pixel for pixel; a
// picture of at most two colour values, and any direction in which the picture
// grows, take the source pixel nearest to each pixel's centre; a direction in
// which it shrinks averages the source pixels each pixel covers, weighted by
// how much of each it covers.
class Scaler {
public:
    Scaler(const raster::Page& page, const raster::Rect& rect, int source_width, int source_height);

    // Nothing of the rectangle is on the page: rows need not be given.
    bool off_page() const { return width_ == 0 || height_ == 0; }
    // The next row of the source, source_width values 0xXXRRGGBB (the top
    // byte is ignored).
    void add_row(const Pixel* row);
    // Draws the result; does nothing unless every source row was given.
    void commit(raster::Page& page);

private:
    struct Axis {
        std::int64_t dest = 0;   // the rectangle's size in this direction
        int source = 0;
        std::int64_t first = 0;  // the part on the page, from the rectangle's start
        std::int64_t count = 0;
        bool average = false;    // the picture shrinks in this direction
        std::vector<int> nearest;  // for each pixel on the page, its nearest source index
    };
    void add_nearest(const Pixel* row);
    void add_average(const Pixel* row);
    void finish_average_row();

    Axis x_, y_;
    std::int64_t left_ = 0, top_ = 0;  // the page position of the visible part
    int width_ = 0, height_ = 0;      // the visible part
    int rows_ = 0;                     // source rows given so far
    Pixel colours_[2] = {};
    int colour_count_ = 0;             // 3 means more than two
    std::vector<Pixel> nearest_out_;
    std::size_t nearest_row_ = 0;      // the next visible row the nearest rule fills
    // Averaging: per visible column, its source columns and weights.
    std::vector<std::uint32_t> column_start_, column_weights_;
    std::vector<int> column_first_;
    std::vector<std::uint32_t> row_sums_;      // one source row resampled across
    std::vector<std::uint64_t> accumulator_;   // the visible row being averaged, 3 per column
    std::vector<std::uint64_t> spill_;         // the part of a source row that belongs to the next row
    std::vector<Pixel> average_out_;
    std::int64_t average_row_ = 0;             // the row being averaged, from the rectangle's start
};

// Stretches the picture over the rectangle of the page by the rule of Scaler;
// clipped to the page.
void draw(raster::Page& page, const raster::Rect& rect, const Picture& picture);

// Reads, decodes and draws; a file that cannot be read or decoded whole draws
// nothing, and the outcome says why. Every format is read from the file
// through one route; a JPEG or a PNG that is not interlaced is resampled as
// its rows come out, so its memory grows with the rectangle, not the picture.
Outcome draw_file(raster::Page& page, const char* path, const raster::Rect& rect,
               const std::function<void()>& progress);

}  // namespace graphics::picture
