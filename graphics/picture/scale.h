// The resampling of a picture onto a rectangle of a page, row by row as the
// picture arrives (scale.cpp): behind picture::draw and picture::draw_file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "picture/decoded.h"
#include "raster.h"

namespace graphics::picture {

using raster::Pixel;

// Resamples a picture that arrives row by row, from the top, into a rectangle
// of a page, keeping only what falls on the page; nothing reaches the page
// until commit. The rule (see graphics.h): at the same size pixel for pixel; a
// picture of at most two colour values, and any direction in which the picture
// grows, take the source pixel nearest to each pixel's centre; a direction in
// which it shrinks averages the source pixels each pixel covers, weighted by
// how much of each it covers.
class Scaler {
public:
    // Through all its work, in these calls and in commit, the scaler calls
    // `progress` (when there is one, and set) at the pace of a Pace; the
    // function must outlive the scaler.
    Scaler(const raster::Page& page, const raster::Rect& rect, int source_width, int source_height,
           const std::function<void()>* progress = nullptr);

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

    Pace pace_;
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

}  // namespace graphics::picture
