// The raster core: pages, image blocks and the combine modes that draw one onto
// the other, with clipping. Standard library only; windows and picture files are
// other modules' business.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace graphics::raster {

// 0x00RRGGBB; the top eight bits are always zero on a page and in a block.
using Pixel = std::uint32_t;
inline constexpr Pixel kColourBits = 0x00FFFFFF;

// Two corner pixels, both included; corners may come in either order.
struct Rect {
    int left, top, right, bottom;
};

// A rectangle by its top-left pixel and its size, counted in 64 bits so that
// any two corners give a valid size. Empty when its width or its height is
// not positive.
struct Area {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Area&) const = default;
};
// The area of the rectangle between the corners, in whichever order they come.
Area normalise(const Rect& r);

enum class Op { Copy = 0, Xor = 1, Or = 2, And = 3, Not = 4 };
// The op for a caller's int, or nothing for a value outside the enumeration.
std::optional<Op> op_from_int(int value);

// Combines n source pixels into n destination pixels.
void combine(Pixel* dst, const Pixel* src, std::size_t n, Op op);

// Memory for a page's pixels that the page does not allocate itself: a window
// that can put a page on screen straight from where it is drawn hands it out.
// It goes away with the page.
class PageMemory {
public:
    virtual ~PageMemory() = default;
    // Space for the page's width × height pixels, row after row with no gap,
    // zeroed, starting on a cache line.
    virtual Pixel* pixels() = 0;
};

// A canvas of width × height pixels, black when made. Its storage comes from
// the system zeroed and untouched, so a page nobody draws on costs no memory;
// or from `memory`, when one is given.
// Every change counts up `generation`, which is how the kit tells whether the
// window already shows a page's latest state.
//
// A fill is kept pending rather than written: the first access to the pixels
// writes it, unless a drawing that replaces every pixel comes first and drops
// it (a clear followed by a whole-page copy writes the page once).
class Page {
public:
    Page(int width, int height, std::unique_ptr<PageMemory> memory = nullptr);

    int width() const { return width_; }
    int height() const { return height_; }
    // The memory given when the page was made, or nothing.
    const PageMemory* memory() const { return memory_.get(); }
    std::uint64_t generation() const { return generation_; }

    const Pixel* row(int y) const {
        if (pending_) write_pending_fill();
        return pixels_ + std::size_t(y) * std::size_t(width_);
    }
    // Write access; the caller promises a change and reports it with
    // mark_changed, after which the generation has moved on.
    Pixel* row_for_write(int y) {
        if (pending_) write_pending_fill();
        return pixels_ + std::size_t(y) * std::size_t(width_);
    }
    // A change anywhere on the page.
    void mark_changed() { mark_changed({0, 0, width_ - 1, height_ - 1}); }
    // A change inside the rectangle, corners in order and inside the page.
    void mark_changed(const Rect& r) {
        ++generation_;
        if (r.right < r.left || r.bottom < r.top) return;
        damage_.left = std::min(damage_.left, r.left);
        damage_.top = std::min(damage_.top, r.top);
        damage_.right = std::max(damage_.right, r.right);
        damage_.bottom = std::max(damage_.bottom, r.bottom);
    }

    // The smallest rectangle holding every pixel that may have changed since
    // clear_damage, corners in order; right < left when nothing changed.
    // Showing a page is what clears it, so that a window can put on screen
    // only what changed since.
    const Rect& damage() const { return damage_; }
    void clear_damage() { damage_ = {width_, height_, -1, -1}; }

    void fill(Pixel colour);
    // Writes a pending fill, so that the memory holds every pixel as it is:
    // before someone else reads the memory directly.
    void settle() const {
        if (pending_) write_pending_fill();
    }

    // The caller is about to replace every pixel without reading any: a
    // pending fill need never be written, and the pixels it would have
    // changed are as they were.
    void will_replace_all() {
        if (!pending_) return;
        pending_ = false;
        damage_ = damage_before_fill_;
    }

private:
    void write_pending_fill() const;

    struct FreeDeleter {
        void operator()(unsigned char* p) const;
    };
    static constexpr std::size_t kPixelAlignment = 64;
    int width_;
    int height_;
    std::uint64_t generation_ = 0;
    std::unique_ptr<unsigned char[], FreeDeleter> storage_;
    std::unique_ptr<PageMemory> memory_;
    Pixel* pixels_;  // inside storage_ or memory_
    // Pixels are reached through const access too, so the pending fill is
    // written from there as well.
    mutable bool pending_ = false;
    Pixel pending_colour_ = 0;
    Rect damage_{0, 0, -1, -1};
    Rect damage_before_fill_{0, 0, -1, -1};  // while a fill is pending
};

// Image blocks: a 16-byte header (tag, width, height, spare) and the pixels.
// A block may start at any address: every access to it is made byte-wise or
// checked for alignment first.
inline constexpr std::size_t kBlockHeaderBytes = 16;
inline constexpr std::uint32_t kBlockTag = 0x4B4C4247;  // "GBLK" in memory order

// Bytes of a block for the rectangle, or 0 where they would not fit in an
// unsigned int.
unsigned int block_size(const Rect& r);

// Fills `block` (block_size(r) bytes) from the rectangle of `page`; parts of the
// rectangle outside the page come out black. Does nothing when block_size is 0.
void capture(const Page& page, const Rect& r, void* block);

struct BlockView {
    int width;
    int height;
    const void* pixels;  // width × height values, row by row, at any address
};
// The dimensions and pixels of the block in the `bytes` bytes at `block`, or
// nothing unless they begin with the block tag and a size that is `bytes`.
std::optional<BlockView> view_block(const void* block, std::size_t bytes);

// The blocks capture has filled, by address, so that memory is drawn from only
// when it is one of them: memory that is not a block is never read, however
// it looks. A block is remembered from its fill until memory overlapping it is
// filled again (the memory is the newer block's then), so the record holds no
// more blocks than fit side by side in the memory that has been filled.
class FilledBlocks {
public:
    // `bytes` bytes at `block` were filled as a block; 0 bytes when the block
    // was for a rectangle too large for one, which forgets a block there.
    void filled(const void* block, std::size_t bytes);
    // The block at `block` when it is one that was filled and its header still
    // gives the size it was filled with; nothing otherwise.
    std::optional<BlockView> view(const void* block) const;

private:
    std::map<std::uintptr_t, std::size_t> blocks_;  // start address, bytes
};

// Draws the block with its top-left pixel at (left, top), clipped to the page.
void put(Page& page, std::int64_t left, std::int64_t top, const BlockView& block, Op op);

}  // namespace graphics::raster
