// The bookkeeping of a window's screen: what it may differ from each page.
#include "screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace graphics::screen {

// Works out which rectangle of a window may differ from a page, and narrows it by comparing
// pixels. Book keeps one rectangle per page once shown: stale unites it with the page's own
// damage, prepare shrinks the result against the page on screen, and shown adds the area just put
// to the other pages' rectangles. A preparation holds only until the next shown or forget, or
// until its page's generation moves on.
Area unite(const Area& a, const Area& b) {
    if (a.empty()) return b.empty() ? Area{} : b;
    if (b.empty()) return a;
    const std::int64_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const std::int64_t right = std::max(a.x + a.width, b.x + b.width);
    const std::int64_t bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

Area intersect(const Area& a, const Area& b) {
    if (a.empty() || b.empty()) return {};
    const std::int64_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const std::int64_t right = std::min(a.x + a.width, b.x + b.width);
    const std::int64_t bottom = std::min(a.y + a.height, b.y + b.height);
    // Areas that only touch share no pixel: x 0 to 3 beside x 4 to 7 gives left = right = 4, hence
    // empty.
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

Area area_of(const raster::Rect& r) {
    // Corners are inclusive, so equal ones still make an area one pixel wide; only crossed ones
    // are empty.
    if (r.right < r.left || r.bottom < r.top) return {};
    return {r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1};
}

raster::Rect corners(const Area& a) {
    return {int(a.x), int(a.y), int(a.x + a.width - 1), int(a.y + a.height - 1)};
}

std::array<Area, 2> outside(const raster::Page& page, int width, int height) {
    const auto area = [](int x, int y, int w, int h) { return w > 0 && h > 0 ? Area{x, y, w, h} : Area{}; };
    // The right strip takes the full height and the lower one stops at the page's width, so they
    // never overlap: a 640 × 480 page in 800 × 600 gives {640, 0, 160, 600} and {0, 480, 640,
    // 120}.
    return {area(page.width(), 0, width - page.width(), height),
            area(0, page.height(), std::min(width, page.width()), height - page.height())};
}

namespace {

// What differing and copy_differing share: with `kCopy`, each pixel that
// differs is copied as it is found.
template <bool kCopy>
Area changes(std::conditional_t<kCopy, raster::Pixel, const raster::Pixel>* screen, std::size_t pitch,
             const raster::Page& page, const Area& within) {
    if (within.empty()) return {};
    using Byte = std::conditional_t<kCopy, unsigned char, const unsigned char>;
    auto* const rows = reinterpret_cast<Byte*>(screen);
    // Inside the page, so within an int.
    const int x0 = int(within.x), y0 = int(within.y), w = int(within.width), h = int(within.height);
    // Starts inside out, so the first differing row sets every edge; bottom still at -1 means that
    // no row differed.
    int left = x0 + w, right = -1, top = y0 + h, bottom = -1;
    for (int y = y0; y < y0 + h; ++y) {
        auto* const dst = reinterpret_cast<decltype(screen)>(rows + std::size_t(y) * pitch) + x0;
        const raster::Pixel* src = page.row(y) + x0;
        if (std::memcmp(dst, src, std::size_t(w) * sizeof(raster::Pixel)) == 0) continue;
        // The row differs somewhere: the first and the last pixel that
        // differ, found a cache line at a time, then a pixel at a time.
        constexpr int kLine = 16;
        int first = 0, last = w - 1;
        // The pixel loops need no bound, as the row is known to differ. With w = 40 and only pixel
        // 20 different, first goes 0, 16, then 20; last goes 39, 23, then 20.
        while (first + kLine <= w && std::memcmp(dst + first, src + first, sizeof(raster::Pixel) * kLine) == 0)
            first += kLine;
        while (dst[first] == src[first]) ++first;
        while (last + 1 - kLine >= first &&
               std::memcmp(dst + last + 1 - kLine, src + last + 1 - kLine, sizeof(raster::Pixel) * kLine) == 0)
            last -= kLine;
        while (dst[last] == src[last]) --last;
        // One copy spans first to last, so equal pixels between them are rewritten too.
        if constexpr (kCopy) std::memcpy(dst + first, src + first, std::size_t(last - first + 1) * sizeof(raster::Pixel));
        left = std::min(left, x0 + first);
        right = std::max(right, x0 + last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

Area differing(const raster::Pixel* screen, std::size_t pitch, const raster::Page& page, const Area& within) {
    return changes<false>(screen, pitch, page, within);
}

Area copy_differing(raster::Pixel* screen, std::size_t pitch, const raster::Page& page, const Area& within) {
    return changes<true>(screen, pitch, page, within);
}

Area Book::stale(const raster::Page& page, int width, int height) const {
    const Area window{0, 0, std::min(width, page.width()), std::min(height, page.height())};
    const auto since = changed_since_.find(&page);
    // A page with no record is stale all over; intersecting the window with itself turns an empty
    // one into {0, 0, 0, 0}.
    if (since == changed_since_.end()) return intersect(window, window);
    return intersect(unite(since->second, area_of(page.damage())), window);
}

Area Book::prepare(const raster::Page& page) {
    Area differs = stale(page);
    // The shown page's memory stands in for the screen only while its generation is unchanged;
    // after forget the generation is unset, so this fails and the whole stale area is kept.
    if (shown_ != nullptr && shown_generation_ == shown_->generation())
        differs = differing(shown_->row(0), std::size_t(shown_->width()) * sizeof(raster::Pixel), page, differs);
    prepared(page, differs);
    return differs;
}

void Book::prepared(const raster::Page& page, const Area& differs) {
    prepared_ = &page;
    prepared_generation_ = page.generation();
    prepared_area_ = differs;
}

std::optional<Area> Book::prepared_area(const raster::Page& page) const {
    if (prepared_ != &page || prepared_generation_ != page.generation()) return std::nullopt;
    return prepared_area_;
}

void Book::shown(const raster::Page& page, const Area& put) {
    for (auto& [other, since] : changed_since_)
        if (other != &page) since = unite(since, put);
    // Also creates the record on a page's first show; until then it has none to update and stays
    // wholly stale.
    changed_since_[&page] = Area{};
    shown_ = &page;
    shown_generation_ = page.generation();
    prepared_ = nullptr;
}

void Book::forget() {
    changed_since_.clear();
    shown_generation_.reset();
    prepared_ = nullptr;
}

}  // namespace graphics::screen
