// The scaled show: pages enlarged into a show of the window's size, exactly
// at a whole factor, through a bilinear filter at any other.
#include "scaled.h"

#include <algorithm>
#include <cstring>

namespace graphics::scaled {

int scaled_side(int side, const Scale& scale) {
    const std::int64_t n = std::int64_t(side) * scale.numerator;
    return int(std::max<std::int64_t>(1, (2 * n + scale.denominator) / (2 * std::int64_t(scale.denominator))));
}

std::optional<Size> show_size(int width, int height, const Scale& scale, int largest) {
    if (scale.numerator <= 0 || scale.denominator <= 0) return std::nullopt;
    const Size size{scaled_side(width, scale), scaled_side(height, scale)};
    if (size.width <= width && size.height <= height) return std::nullopt;
    if (size.width > largest || size.height > largest) return std::nullopt;
    return size;
}

namespace {

// The pixel `w` / 256 of the way from a to b, each channel on its own.
inline raster::Pixel blend(raster::Pixel a, raster::Pixel b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t red_blue = ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w) >> 8 & 0xFF00FF;
    const std::uint32_t green = ((a & 0x00FF00) * v + (b & 0x00FF00) * w) >> 8 & 0x00FF00;
    return red_blue | green;
}

// The same for a row of pixels, `w` / 256 of the way from the row `a` to the
// row `b`: a byte at a time in 16-bit sums, which the compiler does many
// bytes at a time.
void blend_rows(const raster::Pixel* a, const raster::Pixel* b, std::uint32_t w, raster::Pixel* out, int count) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(a);
    const auto* y = reinterpret_cast<const std::uint8_t*>(b);
    auto* into = reinterpret_cast<std::uint8_t*>(out);
    const auto v = std::uint16_t(256 - w), u = std::uint16_t(w);
    for (std::size_t i = 0, n = std::size_t(count) * sizeof(raster::Pixel); i < n; ++i)
        into[i] = std::uint8_t((std::uint16_t(x[i] * v) + std::uint16_t(y[i] * u)) >> 8);
}

}  // namespace

Scaler::Scaler(int page_width, int page_height, int show_width, int show_height)
    : show_width_(show_width), show_height_(show_height) {
    if (show_width % page_width == 0 && show_width / page_width == show_height / page_height &&
        show_height % page_height == 0)
        factor_ = show_width / page_width;
    if (!whole()) {
        across_ = taps(page_width, show_width);
        down_ = taps(page_height, show_height);
    }
    rows_[0].resize(std::size_t(show_width));
    rows_[1].resize(std::size_t(show_width));
}

// A show pixel's centre, (X + 1/2) / show_side of the way along, lies in the
// page at X' = (X + 1/2) × page_side / show_side - 1/2, between the page
// pixels floor(X') and the next one; past the page's edges the edge pixel
// stands alone. Counted in 1/256ths of a pixel.
Scaler::Taps Scaler::taps(int page_side, int show_side) {
    Taps t;
    t.first.resize(std::size_t(show_side));
    t.second.resize(std::size_t(show_side));
    t.weight.resize(std::size_t(show_side));
    for (int x = 0; x < show_side; ++x) {
        const std::int64_t at =
            ((2 * std::int64_t(x) + 1) * page_side * 256 - 256 * std::int64_t(show_side)) / (2 * std::int64_t(show_side));
        int first = int(std::max<std::int64_t>(0, at) >> 8);
        int weight = at < 0 ? 0 : int(at & 255);
        if (first >= page_side - 1) first = page_side - 1, weight = 0;
        t.first[std::size_t(x)] = first;
        t.second[std::size_t(x)] = weight > 0 ? first + 1 : first;
        t.weight[std::size_t(x)] = std::uint16_t(weight);
    }
    return t;
}

std::pair<int, int> Scaler::span(const Taps& taps, int from, int to) {
    // Both page pixels of a show pixel only grow along the side.
    const auto lo = std::lower_bound(taps.second.begin(), taps.second.end(), from) - taps.second.begin();
    const auto hi = std::lower_bound(taps.first.begin(), taps.first.end(), to) - taps.first.begin();
    return {int(lo), int(hi)};
}

Area Scaler::show_area(const Area& a) const {
    if (a.empty()) return {};
    if (whole()) return {a.x * factor_, a.y * factor_, a.width * factor_, a.height * factor_};
    const auto [left, right] = span(across_, int(a.x), int(a.x + a.width));
    const auto [top, bottom] = span(down_, int(a.y), int(a.y + a.height));
    return {left, top, right - left, bottom - top};
}

Area Scaler::scale(const raster::Page& page, const Area& page_area, raster::Pixel* show, std::size_t pitch) const {
    const Area out = show_area(page_area);
    if (out.empty()) return out;
    if (whole())
        scale_whole(page, page_area, show, pitch);
    else
        scale_smooth(page, out, show, pitch);
    return out;
}

void Scaler::scale_whole(const raster::Page& page, const Area& a, raster::Pixel* show, std::size_t pitch) const {
    const int k = factor_;
    const int x0 = int(a.x), width = int(a.width);
    const std::size_t bytes = std::size_t(width) * std::size_t(k) * sizeof(raster::Pixel);
    auto* const rows = reinterpret_cast<unsigned char*>(show);
    for (int y = int(a.y); y < int(a.y + a.height); ++y) {
        const raster::Pixel* from = page.row(y) + x0;
        auto* first = reinterpret_cast<raster::Pixel*>(rows + std::size_t(y) * std::size_t(k) * pitch) +
                      std::size_t(x0) * std::size_t(k);
        if (k == 2) {
            for (int x = 0; x < width; ++x) first[2 * x] = first[2 * x + 1] = from[x];
        } else {
            for (int x = 0; x < width; ++x) std::fill_n(first + std::size_t(x) * std::size_t(k), k, from[x]);
        }
        // The square's other rows are the first one again.
        for (int j = 1; j < k; ++j)
            std::memcpy(reinterpret_cast<unsigned char*>(first) + std::size_t(j) * pitch, first, bytes);
    }
}

void Scaler::scale_smooth(const raster::Page& page, const Area& out, raster::Pixel* show, std::size_t pitch) const {
    const int x0 = int(out.x), x1 = int(out.x + out.width);
    // The page row each buffer holds filtered across, or -1.
    int held[2] = {-1, -1};
    const auto filtered = [&](int row, int slot) {
        if (held[slot] == row) return;
        if (held[1 - slot] == row) {
            std::copy(rows_[1 - slot].begin() + x0, rows_[1 - slot].begin() + x1, rows_[slot].begin() + x0);
        } else {
            // Plain pointers: the stores cannot change the taps.
            const raster::Pixel* const from = page.row(row);
            const int* const first = across_.first.data();
            const int* const second = across_.second.data();
            const std::uint16_t* const weight = across_.weight.data();
            raster::Pixel* const into = rows_[slot].data();
            for (int x = x0; x < x1; ++x) into[x] = blend(from[first[x]], from[second[x]], weight[x]);
        }
        held[slot] = row;
    };
    auto* const rows = reinterpret_cast<unsigned char*>(show);
    for (int y = int(out.y); y < int(out.y + out.height); ++y) {
        const auto row = std::size_t(y);
        filtered(down_.first[row], 0);
        filtered(down_.second[row], 1);
        const std::uint32_t w = down_.weight[row];
        auto* into = reinterpret_cast<raster::Pixel*>(rows + row * pitch);
        const raster::Pixel* top = rows_[0].data();
        const raster::Pixel* bottom = rows_[1].data();
        if (w == 0)
            std::memcpy(into + x0, top + x0, std::size_t(x1 - x0) * sizeof(raster::Pixel));
        else
            blend_rows(top + x0, bottom + x0, w, into + x0, x1 - x0);
    }
}

ScaledShow::ScaledShow(int page_width, int page_height, raster::Page& show)
    : show_(show), scaler_(page_width, page_height, show.width(), show.height()), book_(page_width, page_height) {}

void ScaledShow::write(const raster::Page& page, const Area& area) {
    if (area.empty()) return;
    const Area out = scaler_.scale(page, area, show_.row_for_write(0), std::size_t(show_.width()) * sizeof(raster::Pixel));
    show_.mark_changed(screen::corners(out));
}

void ScaledShow::prepare(const raster::Page& page) {
    // Where an earlier prepare wrote another page, the show holds that one.
    const Area differs = screen::unite(book_.prepare(page), ahead_);
    write(page, differs);
    book_.prepared(page, differs);
    ahead_ = differs;
}

Area ScaledShow::present(const raster::Page& page) {
    Area put;
    if (const auto prepared = book_.prepared_area(page)) {
        put = *prepared;  // in the show already
    } else {
        put = screen::unite(book_.to_present(page), ahead_);
        write(page, put);
    }
    book_.shown(page, put);
    ahead_ = {};
    return scaler_.show_area(put);
}

Area ScaledShow::repaint(const raster::Page& page) {
    book_.forget();
    const Area whole{0, 0, page.width(), page.height()};
    write(page, whole);
    book_.shown(page, {});
    ahead_ = {};
    return scaler_.show_area(whole);
}

}  // namespace graphics::scaled
