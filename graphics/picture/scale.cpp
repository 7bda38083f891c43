// Resampling a picture into a rectangle of a page, row by row as the picture
// arrives, so that a decoder can hand over its rows without keeping them.
//
// Positions are counted exactly in whole numbers: along a direction where the
// rectangle is `dest` pixels and the picture `source`, multiplying by dest and
// source puts destination pixel d over [d × source, (d + 1) × source) and
// source pixel s over [s × dest, (s + 1) × dest). The overlap of the two is the
// weight of s in d, so the weights of one destination pixel add up to source.
#include "scale.h"

#include <algorithm>

namespace graphics::picture {

namespace {

// The source pixel under the centre of destination pixel d: the centre lies at
// (2d + 1) × source / 2 dest.
int nearest(std::int64_t d, std::int64_t dest, int source) {
    return int((2 * d + 1) * source / (2 * dest));
}

// The source pixels destination pixel d covers, first and last.
std::int64_t first_covered(std::int64_t d, std::int64_t dest, int source) { return d * source / dest; }
std::int64_t last_covered(std::int64_t d, std::int64_t dest, int source) {
    return ((d + 1) * source - 1) / dest;
}
std::int64_t overlap(std::int64_t d, std::int64_t s, std::int64_t dest, int source) {
    return std::min((d + 1) * source, (s + 1) * dest) - std::max(d * source, s * dest);
}

// Divides channel sums by their total weight, rounding halves up, by a
// multiplication that is then corrected to the exact quotient.
class Divider {
public:
    explicit Divider(std::uint64_t total) : total_(total), inverse_(1.0 / double(total)) {}
    std::uint32_t operator()(std::uint64_t sum) const {
        // The answer q is floor((2 sum + total) / 2 total). It is a channel's
        // value, an average of values up to 255, so its estimate goes through
        // a 32-bit integer: one instruction, where a 32-bit x86 build would
        // otherwise call a library function for each channel of each pixel.
        std::uint64_t q = std::uint32_t(std::int32_t(double(sum) * inverse_ + 0.5));
        const std::uint64_t twice = 2 * sum + total_;
        if (q * 2 * total_ > twice) --q;
        else if ((q + 1) * 2 * total_ <= twice) ++q;
        return std::uint32_t(q);
    }
    template <class Sum>
    Pixel pixel(const Sum* sums) const {
        return (*this)(sums[0]) << 16 | (*this)(sums[1]) << 8 | (*this)(sums[2]);
    }

private:
    std::uint64_t total_;
    double inverse_;
};

}  // namespace

Scaler::Scaler(const raster::Page& page, const raster::Rect& rect, int source_width, int source_height,
               const std::function<void()>* progress)
    : pace_(progress) {
    const raster::Area s = raster::normalise(rect);
    const auto visible = [](Axis& a, std::int64_t start, std::int64_t dest, int source, int page_size) {
        a.dest = dest;
        a.source = source;
        const std::int64_t from = std::max<std::int64_t>(start, 0);
        const std::int64_t to = std::min<std::int64_t>(start + dest, page_size);
        a.first = from - start;
        a.count = std::max<std::int64_t>(to - from, 0);
        a.average = dest < source;
        if (source <= 0) a.count = 0;
        a.nearest.resize(std::size_t(a.count));
        for (std::int64_t i = 0; i < a.count; ++i) a.nearest[std::size_t(i)] = nearest(a.first + i, dest, source);
        return from;
    };
    left_ = visible(x_, s.x, s.width, source_width, page.width());
    top_ = visible(y_, s.y, s.height, source_height, page.height());
    if (x_.count == 0 || y_.count == 0) return;
    width_ = int(x_.count);
    height_ = int(y_.count);
    assign(nearest_out_, std::size_t(width_) * std::size_t(height_), 0, pace_);
    if (!x_.average && !y_.average) return;

    column_start_.reserve(std::size_t(width_) + 1);
    column_first_.reserve(std::size_t(width_));
    for (std::int64_t i = 0; i < x_.count; ++i) {
        column_start_.push_back(std::uint32_t(column_weights_.size()));
        if (!x_.average) {
            column_first_.push_back(x_.nearest[std::size_t(i)]);
            column_weights_.push_back(1);
            continue;
        }
        const std::int64_t d = x_.first + i;
        const std::int64_t first = first_covered(d, x_.dest, x_.source);
        column_first_.push_back(int(first));
        for (std::int64_t k = first; k <= last_covered(d, x_.dest, x_.source); ++k)
            column_weights_.push_back(std::uint32_t(overlap(d, k, x_.dest, x_.source)));
    }
    column_start_.push_back(std::uint32_t(column_weights_.size()));
    row_sums_.resize(3 * std::size_t(width_));
    accumulator_.assign(3 * std::size_t(width_), 0);
    spill_.assign(3 * std::size_t(width_), 0);
    assign(average_out_, std::size_t(width_) * std::size_t(height_), 0, pace_);
    average_row_ = y_.first;
}

void Scaler::add_row(const Pixel* row) {
    if (off_page() || rows_ >= y_.source) return;
    const bool averaging = !average_out_.empty();
    if (colour_count_ <= 2) {
        for (int i = 0; i < x_.source && colour_count_ <= 2; ++i) {
            const Pixel p = row[i] & raster::kColourBits;
            if (colour_count_ > 0 && p == colours_[0]) continue;
            if (colour_count_ > 1 && p == colours_[1]) continue;
            if (colour_count_ < 2) colours_[colour_count_] = p;
            ++colour_count_;
        }
    }
    add_nearest(row);
    if (averaging) add_average(row);
    ++rows_;
    pace_.row(std::size_t(x_.source));
}

void Scaler::add_nearest(const Pixel* row) {
    while (nearest_row_ < std::size_t(height_) && y_.nearest[nearest_row_] == rows_) {
        Pixel* out = nearest_out_.data() + nearest_row_ * std::size_t(width_);
        for (int i = 0; i < width_; ++i) out[i] = row[x_.nearest[std::size_t(i)]] & raster::kColourBits;
        ++nearest_row_;
        pace_.work(std::size_t(width_));
    }
}

void Scaler::add_average(const Pixel* row) {
    const std::int64_t s = rows_;
    const std::int64_t end = y_.first + y_.count;
    // The visible destination rows this source row falls in.
    std::int64_t d0, d1;
    if (y_.average) {
        d0 = std::max(s * y_.dest / y_.source, average_row_);
        d1 = std::min(((s + 1) * y_.dest - 1) / y_.source, end - 1);
    } else {
        // Growing or the same size downward: the rows whose nearest source
        // row this is, which come in order.
        std::size_t r = std::size_t(average_row_ - y_.first), e;
        while (r < std::size_t(height_) && y_.nearest[r] < s) ++r;
        for (e = r; e < std::size_t(height_) && y_.nearest[e] == s;) ++e;
        average_row_ = y_.first + std::int64_t(r);
        d0 = average_row_;
        d1 = y_.first + std::int64_t(e) - 1;
    }
    if (d1 < d0) return;

    // Across: each visible column's weighted sum of its source columns.
    for (int i = 0; i < width_; ++i) {
        std::uint32_t r = 0, g = 0, b = 0;
        const Pixel* src = row + column_first_[std::size_t(i)];
        for (std::uint32_t k = column_start_[std::size_t(i)]; k < column_start_[std::size_t(i) + 1]; ++k, ++src) {
            const std::uint32_t w = column_weights_[k];
            r += w * (*src >> 16 & 0xFF);
            g += w * (*src >> 8 & 0xFF);
            b += w * (*src & 0xFF);
        }
        row_sums_[3 * std::size_t(i)] = r;
        row_sums_[3 * std::size_t(i) + 1] = g;
        row_sums_[3 * std::size_t(i) + 2] = b;
    }
    const Divider across(x_.average ? std::uint64_t(x_.source) : 1);

    if (!y_.average) {
        for (std::int64_t d = d0; d <= d1; ++d) {
            Pixel* out = average_out_.data() + std::size_t(d - y_.first) * std::size_t(width_);
            for (int i = 0; i < width_; ++i) out[i] = across.pixel(&row_sums_[3 * std::size_t(i)]);
            pace_.work(std::size_t(width_));
        }
        average_row_ = d1 + 1;
        return;
    }
    for (std::int64_t d = d0; d <= d1; ++d) {
        const std::uint64_t w = std::uint64_t(overlap(d, s, y_.dest, y_.source));
        std::uint64_t* into = d == average_row_ ? accumulator_.data() : spill_.data();
        for (std::size_t k = 0; k < row_sums_.size(); ++k) into[k] += w * row_sums_[k];
        pace_.work(std::size_t(width_));
    }
    // The row is complete when this source row reaches its lower edge.
    if ((s + 1) * y_.dest >= (average_row_ + 1) * y_.source) finish_average_row();
}

void Scaler::finish_average_row() {
    const Divider total((x_.average ? std::uint64_t(x_.source) : 1) * std::uint64_t(y_.source));
    Pixel* out = average_out_.data() + std::size_t(average_row_ - y_.first) * std::size_t(width_);
    for (int i = 0; i < width_; ++i) out[i] = total.pixel(&accumulator_[3 * std::size_t(i)]);
    accumulator_.swap(spill_);
    std::fill(spill_.begin(), spill_.end(), 0);
    ++average_row_;
    pace_.work(std::size_t(width_));
}

void Scaler::commit(raster::Page& page) {
    if (off_page() || rows_ != y_.source) return;
    const bool averaged = !average_out_.empty() && colour_count_ > 2;
    for (int y = 0; y < height_; ++y) {
        const std::size_t at = std::size_t(y) * std::size_t(width_);
        Pixel* out = page.row_for_write(int(top_ + y)) + left_;
        if (!averaged) {
            std::copy_n(nearest_out_.data() + at, width_, out);
            pace_.work(std::size_t(width_));
            continue;
        }
        // Black keeps its place: where the nearest source pixel is black the
        // pixel stays black, and elsewhere it does not average to black.
        for (int x = 0; x < width_; ++x) {
            const Pixel n = nearest_out_[at + std::size_t(x)], a = average_out_[at + std::size_t(x)];
            out[x] = n == 0 ? 0 : a != 0 ? a : n;
        }
        pace_.work(std::size_t(width_));
    }
    page.mark_changed();
}

}  // namespace graphics::picture
