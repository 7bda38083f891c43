// Pages, image blocks, combine modes and clipping.
#include "raster.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

namespace graphics::raster {

Area normalise(const Rect& r) {
    const std::int64_t l = std::min(r.left, r.right);
    const std::int64_t t = std::min(r.top, r.bottom);
    return {l, t, std::int64_t(std::max(r.left, r.right)) - l + 1,
            std::int64_t(std::max(r.top, r.bottom)) - t + 1};
}

std::optional<Op> op_from_int(int value) {
    if (value < int(Op::Copy) || value > int(Op::Not)) return std::nullopt;
    return Op(value);
}

namespace {

// The rows of a put: `rows` runs of n pixels, `dst_stride` and `src_stride`
// pixels apart. One function per op keeps the choice of op out of the rows and
// lets each inner loop be vectorised; on x86-64 a copy for AVX2 is chosen at
// load time where the processor has it. Elsewhere the loops are vectorised for
// the baseline alone: on arm64, NEON, which every arm64 processor has.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define GRAPHICS_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define GRAPHICS_VECTOR_CLONES
#endif

// Rows that `rows` counts from 0, changed by a put: the first and the last.
struct RowSpan {
    std::size_t first = SIZE_MAX, last = 0;
};

// Source pixel i of a row of a block. A block on a four-byte boundary is read
// as pixels; one elsewhere value by value from its bytes, which costs little
// more and is correct at any address.
template <bool aligned>
inline Pixel source_pixel(const unsigned char* row, std::size_t i) {
    if constexpr (aligned) {
        return reinterpret_cast<const Pixel*>(row)[i];
    } else {
        Pixel value;
        std::memcpy(&value, row + i * sizeof(Pixel), sizeof value);
        return value;
    }
}

template <Op op, bool aligned>
GRAPHICS_VECTOR_CLONES RowSpan combine_rows(Pixel* __restrict dst, std::size_t dst_stride,
                                            const unsigned char* __restrict src, std::size_t src_stride,
                                            std::size_t n, std::size_t rows) {
    RowSpan changed;
    if constexpr (op != Op::Copy) changed = {0, rows - 1};
    for (std::size_t y = 0; y < rows; ++y, dst += dst_stride, src += src_stride * sizeof(Pixel)) {
        if constexpr (op == Op::Copy) {
            // A row that already holds the block's pixels is left alone: it
            // costs a read instead of a write, and is no change.
            if (std::memcmp(dst, src, n * sizeof(Pixel)) == 0) continue;
            std::memcpy(dst, src, n * sizeof(Pixel));
            changed.first = std::min(changed.first, y);
            changed.last = y;
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const Pixel s = source_pixel<aligned>(src, i);
                if constexpr (op == Op::Xor) dst[i] ^= s;
                if constexpr (op == Op::Or) dst[i] |= s;
                if constexpr (op == Op::And) dst[i] &= s;
                // Inverting only the colour bits keeps the top byte clear.
                if constexpr (op == Op::Not) dst[i] = ~s & kColourBits;
            }
        }
    }
    return changed;
}

template <bool aligned>
RowSpan combine_rows(Pixel* dst, std::size_t dst_stride, const unsigned char* src, std::size_t src_stride,
                     std::size_t n, std::size_t rows, Op op) {
    switch (op) {
        case Op::Copy:  // byte-wise at any address
            return combine_rows<Op::Copy, true>(dst, dst_stride, src, src_stride, n, rows);
        case Op::Xor:
            return combine_rows<Op::Xor, aligned>(dst, dst_stride, src, src_stride, n, rows);
        case Op::Or:
            return combine_rows<Op::Or, aligned>(dst, dst_stride, src, src_stride, n, rows);
        case Op::And:
            return combine_rows<Op::And, aligned>(dst, dst_stride, src, src_stride, n, rows);
        case Op::Not:
            return combine_rows<Op::Not, aligned>(dst, dst_stride, src, src_stride, n, rows);
    }
    return {};
}

RowSpan combine_rows(Pixel* dst, std::size_t dst_stride, const void* src, std::size_t src_stride, std::size_t n,
                     std::size_t rows, Op op) {
    const auto* bytes = static_cast<const unsigned char*>(src);
    if (reinterpret_cast<std::uintptr_t>(src) % alignof(Pixel) == 0)
        return combine_rows<true>(dst, dst_stride, bytes, src_stride, n, rows, op);
    return combine_rows<false>(dst, dst_stride, bytes, src_stride, n, rows, op);
}

}  // namespace

void combine(Pixel* dst, const Pixel* src, std::size_t n, Op op) { combine_rows(dst, n, src, n, n, 1, op); }

void Page::FreeDeleter::operator()(unsigned char* p) const { std::free(p); }

Page::Page(int width, int height, std::unique_ptr<PageMemory> memory)
    : width_(width), height_(height), memory_(std::move(memory)) {
    assert(width > 0 && height > 0 && "a page needs a positive size");
    damage_ = damage_before_fill_ = {0, 0, width - 1, height - 1};  // new to whoever shows it
    if (memory_) {
        pixels_ = memory_->pixels();
        return;
    }
    // calloc hands out fresh zeroed pages of memory that are only committed
    // when first written. The pixels start on a cache line, which keeps the
    // rows of a copy from straddling lines more than the source makes them.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * sizeof(Pixel) + kPixelAlignment;
    storage_.reset(static_cast<unsigned char*>(std::calloc(bytes, 1)));
    if (!storage_) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(storage_.get());
    pixels_ = reinterpret_cast<Pixel*>((at + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment);
}

void Page::fill(Pixel colour) {
    if (!pending_) damage_before_fill_ = damage_;
    pending_ = true;
    pending_colour_ = colour;
    mark_changed();
}

void Page::write_pending_fill() const {
    pending_ = false;
    Pixel* p = pixels_;
    const std::size_t n = std::size_t(width_) * std::size_t(height_);
    if (pending_colour_ == 0) {
        std::memset(p, 0, n * sizeof(Pixel));
    } else {
        std::fill(p, p + n, pending_colour_);
    }
}

namespace {

struct Header {
    std::uint32_t tag;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t spare;
};
static_assert(sizeof(Header) == kBlockHeaderBytes);

// One axis of a clip: where the visible part starts on the page, where it
// starts in the source, and how long it is (0 when nothing is visible).
struct Clip {
    int page_start;
    std::int64_t source_start;
    int length;
};

Clip clip_axis(std::int64_t start, std::int64_t length, int page_length) {
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    const std::int64_t to = std::min<std::int64_t>(start + length, page_length);
    if (to <= from) return {0, 0, 0};
    return {int(from), from - start, int(to - from)};
}

}  // namespace

unsigned int block_size(const Rect& r) {
    const Area s = normalise(r);
    // Each side may be up to 2^32 pixels, so the product is bounded by division
    // before it is formed.
    constexpr std::uint64_t limit = std::numeric_limits<unsigned int>::max();
    const std::uint64_t w = std::uint64_t(s.width);
    const std::uint64_t h = std::uint64_t(s.height);
    if (w > limit / 4 || h > limit / 4 / w) return 0;
    const std::uint64_t bytes = kBlockHeaderBytes + w * h * 4;
    return bytes > limit ? 0 : unsigned(bytes);
}

void capture(const Page& page, const Rect& r, void* block) {
    if (block == nullptr || block_size(r) == 0) return;
    const Area s = normalise(r);
    const Header header{kBlockTag, std::uint32_t(s.width), std::uint32_t(s.height), 0};
    std::memcpy(block, &header, sizeof header);
    auto* out = static_cast<unsigned char*>(block) + kBlockHeaderBytes;

    const Clip cx = clip_axis(s.x, s.width, page.width());
    const Clip cy = clip_axis(s.y, s.height, page.height());
    const std::size_t row_bytes = std::size_t(s.width) * sizeof(Pixel);
    for (std::int64_t y = 0; y < s.height; ++y) {
        unsigned char* dst = out + std::size_t(y) * row_bytes;
        const std::int64_t page_y = s.y + y;
        if (cx.length == 0 || page_y < cy.page_start || page_y >= cy.page_start + cy.length) {
            std::memset(dst, 0, row_bytes);
            continue;
        }
        const std::size_t before = std::size_t(cx.source_start) * sizeof(Pixel);
        const std::size_t inside = std::size_t(cx.length) * sizeof(Pixel);
        std::memset(dst, 0, before);
        std::memcpy(dst + before, page.row(int(page_y)) + cx.page_start, inside);
        std::memset(dst + before + inside, 0, row_bytes - before - inside);
    }
}

std::optional<BlockView> view_block(const void* block, std::size_t bytes) {
    if (block == nullptr || bytes < kBlockHeaderBytes) return std::nullopt;
    Header header;
    std::memcpy(&header, block, sizeof header);
    if (header.tag != kBlockTag || (bytes - kBlockHeaderBytes) % sizeof(Pixel) != 0) return std::nullopt;
    // width × height must be the pixels that follow, counted without overflow.
    const std::uint64_t pixels = (bytes - kBlockHeaderBytes) / sizeof(Pixel);
    const std::uint64_t w = header.width, h = header.height;
    if (w == 0 || w > std::uint64_t(INT_MAX) || h > std::uint64_t(INT_MAX) || pixels % w != 0 || pixels / w != h)
        return std::nullopt;
    return BlockView{int(header.width), int(header.height), static_cast<const unsigned char*>(block) + kBlockHeaderBytes};
}

void put(Page& page, std::int64_t left, std::int64_t top, const BlockView& block, Op op) {
    const Clip cx = clip_axis(left, block.width, page.width());
    const Clip cy = clip_axis(top, block.height, page.height());
    if (cx.length == 0 || cy.length == 0) return;
    // Copy and Not set each pixel without reading the page's.
    if ((op == Op::Copy || op == Op::Not) && cx.length == page.width() && cy.length == page.height())
        page.will_replace_all();
    const std::size_t stride = std::size_t(block.width);
    const void* src = static_cast<const unsigned char*>(block.pixels) +
                      (std::size_t(cy.source_start) * stride + std::size_t(cx.source_start)) * sizeof(Pixel);
    const RowSpan changed = combine_rows(page.row_for_write(cy.page_start) + cx.page_start, std::size_t(page.width()),
                                         src, stride, std::size_t(cx.length), std::size_t(cy.length), op);
    if (changed.first > changed.last) {
        page.mark_changed({0, 0, -1, -1});  // asked to change, and nothing changed
        return;
    }
    page.mark_changed({cx.page_start, cy.page_start + int(changed.first), cx.page_start + cx.length - 1,
                       cy.page_start + int(changed.last)});
}

void FilledBlocks::filled(const void* block, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t end = start + std::max<std::size_t>(bytes, 1);
    // Blocks that begin before this one and reach into it, and those that
    // begin inside it, lie in memory that is this block's now.
    auto first = blocks_.lower_bound(start);
    if (first != blocks_.begin()) {
        const auto before = std::prev(first);
        if (before->first + before->second > start) first = before;
    }
    auto last = first;
    while (last != blocks_.end() && last->first < end) ++last;
    blocks_.erase(first, last);
    if (bytes > 0) blocks_.emplace(start, bytes);
}

std::optional<BlockView> FilledBlocks::view(const void* block) const {
    const auto found = blocks_.find(reinterpret_cast<std::uintptr_t>(block));
    if (found == blocks_.end()) return std::nullopt;
    return view_block(block, found->second);
}

}  // namespace graphics::raster
