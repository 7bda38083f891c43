// The raster core: combine modes, clipping of put(), capture of rectangles into
// image blocks and back, block sizes, and what a page reports about changes.
// No platform header here: the raster core is meant to build anywhere.
#include "raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support.h"

namespace {

using graphics::raster::BlockView;
using graphics::raster::Op;
using graphics::raster::Page;
using graphics::raster::Pixel;
using graphics::raster::Rect;
using support::Image;
using support::page_image;

// A background in which every pixel (on pages up to 2048 on a side) has its
// own colour and none is black, so a pixel drawn at the wrong place or
// captured from the wrong row shows up.
Pixel background(int x, int y) { return 0x400000u | Pixel(y) << 11 | Pixel(x); }
// Block pixels, distinct from the background and from each other.
Pixel block_pixel(int i, int j) { return 0xA00000u | Pixel(j) << 8 | Pixel(i) << 1; }

void paint_background(Page& page) {
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) page.row_for_write(y)[x] = background(x, y);
    page.mark_changed();
}

// What one page pixel becomes under each op, written out from the bitwise
// meaning of the op rather than from the kit's code.
Pixel combined(Pixel page, Pixel block, Op op) {
    switch (op) {
        case Op::Copy: return block;
        case Op::Xor: return page ^ block;
        case Op::Or: return page | block;
        case Op::And: return page & block;
        case Op::Not: return 0xFFFFFFu - block;
    }
    return 0;
}

// A block buffer as the kit's callers allocate it: bytes, suitably aligned.
std::vector<std::uint32_t> block_buffer(unsigned int bytes, std::uint32_t filler = 0xABABABABu) {
    return std::vector<std::uint32_t>((bytes + 3) / 4, filler);
}

// Pixel i of a block, read as the kit reads it: from bytes, at any address.
Pixel pixel_of(const BlockView& view, std::size_t i) {
    Pixel p;
    std::memcpy(&p, static_cast<const unsigned char*>(view.pixels) + i * sizeof p, sizeof p);
    return p;
}

// --- Combine modes ---------------------------------------------------------

struct CombineCase {
    const char* name;
    Op op;
    Pixel dst, src, expected;
};

TEST(Combine, TruthTableOfEveryOp) {
    // 0b1100 against 0b1010 meets every pair of bits once; 0xCCCCCC against
    // 0xAAAAAA does the same in every bit of every channel.
    const CombineCase cases[] = {
        {"copy", Op::Copy, 0b1100, 0b1010, 0b1010},
        {"xor", Op::Xor, 0b1100, 0b1010, 0b0110},
        {"or", Op::Or, 0b1100, 0b1010, 0b1110},
        {"and", Op::And, 0b1100, 0b1010, 0b1000},
        {"not", Op::Not, 0b1100, 0b1010, 0xFFFFF5},
        {"copy all channels", Op::Copy, 0xCCCCCC, 0xAAAAAA, 0xAAAAAA},
        {"xor all channels", Op::Xor, 0xCCCCCC, 0xAAAAAA, 0x666666},
        {"or all channels", Op::Or, 0xCCCCCC, 0xAAAAAA, 0xEEEEEE},
        {"and all channels", Op::And, 0xCCCCCC, 0xAAAAAA, 0x888888},
        {"not all channels", Op::Not, 0xCCCCCC, 0xAAAAAA, 0x555555},
        // Not ignores the page and inverts only the colour bits: the top byte
        // stays clear even for black and white.
        {"not of black", Op::Not, 0x123456, 0x000000, 0xFFFFFF},
        {"not of white", Op::Not, 0x123456, 0xFFFFFF, 0x000000},
    };
    for (const CombineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Three pixels combined, a fourth after them that must stay as it was.
        Pixel dst[4] = {c.dst, c.dst, c.dst, 0x777777};
        const Pixel src[4] = {c.src, c.src, c.src, 0x0F0F0F};
        graphics::raster::combine(dst, src, 3, c.op);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(dst[i], c.expected) << "pixel " << i;
        EXPECT_EQ(dst[3], 0x777777u) << "pixel past the count was touched";
    }
}

TEST(Combine, OpFromIntAcceptsOnlyTheFiveOps) {
    for (int v = 0; v <= 4; ++v) {
        const auto op = graphics::raster::op_from_int(v);
        ASSERT_TRUE(op.has_value()) << v;
        EXPECT_EQ(int(*op), v);
    }
    EXPECT_EQ(graphics::raster::op_from_int(0), Op::Copy);
    EXPECT_EQ(graphics::raster::op_from_int(1), Op::Xor);
    EXPECT_EQ(graphics::raster::op_from_int(2), Op::Or);
    EXPECT_EQ(graphics::raster::op_from_int(3), Op::And);
    EXPECT_EQ(graphics::raster::op_from_int(4), Op::Not);
    for (int v : {-1, 5, 6, 255, INT_MIN, INT_MAX}) EXPECT_FALSE(graphics::raster::op_from_int(v).has_value()) << v;
}

// --- put() and clipping ----------------------------------------------------

struct PutCase {
    const char* name;
    int block_width, block_height;
    std::int64_t left, top;
};

// Odd sizes everywhere (a 7 × 5 block on a 13 × 11 page) so that a stride or
// off-by-one fault cannot hide behind a width that happens to match.
TEST(Put, ClipsToThePageAtEveryEdge) {
    const PutCase cases[] = {
        {"inside", 7, 5, 3, 2},
        {"flush with the top-left corner", 7, 5, 0, 0},
        {"flush with the bottom-right corner", 7, 5, 6, 6},
        {"across the left edge", 7, 5, -3, 2},
        {"across the right edge", 7, 5, 10, 2},
        {"across the top edge", 7, 5, 3, -2},
        {"across the bottom edge", 7, 5, 3, 9},
        {"across the top-left corner", 7, 5, -4, -3},
        {"across the bottom-right corner", 7, 5, 11, 8},
        {"one column in from the left", 7, 5, -6, 2},
        {"one column in from the right", 7, 5, 12, 2},
        {"one row in from the top", 7, 5, 3, -4},
        {"one row in from the bottom", 7, 5, 3, 10},
        {"just off the left", 7, 5, -7, 2},
        {"just off the right", 7, 5, 13, 2},
        {"just off the top", 7, 5, 3, -5},
        {"just off the bottom", 7, 5, 3, 11},
        {"far off the left", 7, 5, -1000, 2},
        {"larger than the page on all sides", 19, 17, -3, -2},
        {"larger than the page, flush top-left", 19, 17, 0, 0},
        {"larger than the page, far up and left", 19, 17, -8, -7},
        {"one pixel", 1, 1, 12, 10},
        {"one row", 29, 1, -5, 4},
        {"one column", 1, 23, 6, -5},
        {"left at INT_MIN", 7, 5, INT_MIN, 2},
        {"left at INT_MAX", 7, 5, INT_MAX, 2},
        {"top at INT_MIN", 7, 5, 3, INT_MIN},
        {"top at INT_MAX", 7, 5, 3, INT_MAX},
        {"both at INT_MIN", 7, 5, INT_MIN, INT_MIN},
        {"both at INT_MAX", 7, 5, INT_MAX, INT_MAX},
        {"just below INT_MAX", 7, 5, INT_MAX - 3, INT_MAX - 2},
    };
    const Op ops[] = {Op::Copy, Op::Xor, Op::Or, Op::And, Op::Not};
    for (const PutCase& c : cases) {
        for (Op op : ops) {
            SCOPED_TRACE(std::string(c.name) + ", op " + std::to_string(int(op)));
            std::vector<Pixel> pixels(std::size_t(c.block_width) * std::size_t(c.block_height));
            for (int j = 0; j < c.block_height; ++j)
                for (int i = 0; i < c.block_width; ++i)
                    pixels[std::size_t(j) * std::size_t(c.block_width) + std::size_t(i)] = block_pixel(i, j);
            const BlockView block{c.block_width, c.block_height, pixels.data()};

            Page page(13, 11);
            paint_background(page);
            const auto before = page.generation();
            graphics::raster::put(page, c.left, c.top, block, op);

            Image expected(13, 11);
            bool visible = false;
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 13; ++x) {
                    const std::int64_t i = x - c.left, j = y - c.top;
                    const bool covered = i >= 0 && i < c.block_width && j >= 0 && j < c.block_height;
                    visible = visible || covered;
                    expected.at(x, y) =
                        covered ? combined(background(x, y), block_pixel(int(i), int(j)), op) : background(x, y);
                }
            EXPECT_TRUE(support::same_pixels(expected, page_image(page), "put clip " + std::string(c.name)));
            if (visible) {
                EXPECT_GT(page.generation(), before) << "a visible put must count as a change";
            }
        }
    }
}

// Callers allocate blocks as bytes: a block inside a larger allocation need
// not start on a four-byte boundary. Captured at each offset from an aligned
// address and drawn in every mode, it gives what an aligned one gives, and
// capture writes no byte outside the block.
TEST(Put, ABlockAtAnyAddressDrawsInEveryMode) {
    Page source(13, 11);
    paint_background(source);
    const Rect rect{2, 1, 10, 7};  // 9 × 7, an odd width
    const unsigned int size = graphics::raster::block_size(rect);
    constexpr Pixel page_colour = 0x3C5A96;
    for (std::size_t offset = 0; offset < 4; ++offset) {
        for (Op op : {Op::Copy, Op::Xor, Op::Or, Op::And, Op::Not}) {
            SCOPED_TRACE("offset " + std::to_string(offset) + ", op " + std::to_string(int(op)));
            auto memory = block_buffer(size + 8);
            auto* bytes = reinterpret_cast<unsigned char*>(memory.data());
            graphics::raster::capture(source, rect, bytes + offset);
            for (std::size_t i = 0; i < memory.size() * 4; ++i)
                if (i < offset || i >= offset + size) {
                    ASSERT_EQ(bytes[i], 0xAB) << "byte " << i << " outside the block";
                }
            const auto view = graphics::raster::view_block(bytes + offset, size);
            ASSERT_TRUE(view.has_value());

            Page page(13, 11);
            page.fill(page_colour);
            graphics::raster::put(page, 3, 2, *view, op);
            Image expected(13, 11, page_colour);
            for (int j = 0; j < 7; ++j)
                for (int i = 0; i < 9; ++i) expected.at(3 + i, 2 + j) = combined(page_colour, background(2 + i, 1 + j), op);
            EXPECT_TRUE(support::same_pixels(expected, page_image(page), "block at offset " + std::to_string(offset)));
        }
    }
}

// --- capture(), block_size(), view_block() ----------------------------------

struct SizeCase {
    const char* name;
    Rect rect;
    unsigned int expected;
};

TEST(BlockSize, SixteenBytesAndFourPerPixelOrZeroWhenTooLarge) {
    const SizeCase cases[] = {
        {"one pixel", {0, 0, 0, 0}, 20},
        {"inclusive 0..400 is 401 x 401", {0, 0, 400, 400}, 16 + 4 * 401 * 401},
        {"reversed corners", {400, 400, 0, 0}, 16 + 4 * 401 * 401},
        {"mixed corners", {400, 0, 0, 400}, 16 + 4 * 401 * 401},
        {"odd rectangle", {5, 3, 1, 2}, 16 + 4 * 5 * 2},
        {"negative coordinates", {-10, -10, -1, -1}, 16 + 4 * 10 * 10},
        {"across zero", {-3, -2, 3, 2}, 16 + 4 * 7 * 5},
        // The largest blocks that still fit in an unsigned int, and one more.
        {"one column, largest that fits", {0, 0, 0, 1073741818}, 4294967292u},
        {"one column, one pixel too many", {0, 0, 0, 1073741819}, 0},
        // 16 + 4 × 1073741823 is 12 past 2^32: it must not wrap to a small size.
        {"one column, wrapping past 2^32", {0, 0, 0, 1073741822}, 0},
        {"32767 x 32768 fits", {0, 0, 32766, 32767}, 16u + 4u * 32767u * 32768u},
        {"32768 x 32768 does not", {0, 0, 32767, 32767}, 0},
        {"width of 2^31", {0, 0, INT_MAX, 0}, 0},
        {"height of 2^31", {0, INT_MIN, 0, -1}, 0},
        {"whole int range", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0},
        {"whole int range, reversed", {INT_MAX, INT_MAX, INT_MIN, INT_MIN}, 0},
        {"one pixel at INT_MIN", {INT_MIN, INT_MIN, INT_MIN, INT_MIN}, 20},
        {"one pixel at INT_MAX", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 20},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphics::raster::block_size(c.rect), c.expected);
    }
}

TEST(Capture, RoundTripOfAnInclusiveRectangle) {
    // A page larger than the rectangle, so that both the last row and column
    // of 0..400 and what lies past them are checked.
    Page page(409, 403);
    paint_background(page);
    const Rect rect{0, 0, 400, 400};
    const unsigned int size = graphics::raster::block_size(rect);
    ASSERT_EQ(size, 16u + 4u * 401u * 401u);
    auto block = block_buffer(size);
    graphics::raster::capture(page, rect, block.data());

    const auto view = graphics::raster::view_block(block.data(), size);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->width, 401);
    EXPECT_EQ(view->height, 401);
    for (int y = 0; y < 401; ++y)
        for (int x = 0; x < 401; ++x)
            ASSERT_EQ(pixel_of(*view, std::size_t(y) * 401 + std::size_t(x)), background(x, y)) << x << ", " << y;

    // The block no longer depends on the page: clear the page, put it back,
    // and exactly the captured rectangle returns.
    page.fill(0);
    graphics::raster::put(page, 0, 0, *view, Op::Copy);
    Image expected(409, 403, 0);
    for (int y = 0; y < 401; ++y)
        for (int x = 0; x < 401; ++x) expected.at(x, y) = background(x, y);
    EXPECT_TRUE(support::same_pixels(expected, page_image(page), "capture round trip"));

    // Put back elsewhere: the same pixels, shifted, clipped at the far edges.
    page.fill(0);
    graphics::raster::put(page, 200, 100, *view, Op::Copy);
    Image shifted(409, 403, 0);
    for (int y = 100; y < 403; ++y)
        for (int x = 200; x < 409; ++x) shifted.at(x, y) = background(x - 200, y - 100);
    EXPECT_TRUE(support::same_pixels(shifted, page_image(page), "capture put shifted"));
}

TEST(Capture, ReversedCornersNameTheSameRectangle) {
    Page page(13, 11);
    paint_background(page);
    const Rect forms[] = {{2, 3, 10, 8}, {10, 8, 2, 3}, {10, 3, 2, 8}, {2, 8, 10, 3}};
    const unsigned int size = graphics::raster::block_size(forms[0]);
    auto first = block_buffer(size);
    graphics::raster::capture(page, forms[0], first.data());
    for (const Rect& r : forms) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                     std::to_string(r.bottom));
        ASSERT_EQ(graphics::raster::block_size(r), size);
        auto block = block_buffer(size, 0);
        graphics::raster::capture(page, r, block.data());
        EXPECT_EQ(std::memcmp(block.data(), first.data(), size), 0);
    }
    const auto view = graphics::raster::view_block(first.data(), size);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->width, 9);
    EXPECT_EQ(view->height, 6);
    EXPECT_EQ(pixel_of(*view, 0), background(2, 3));
    EXPECT_EQ(pixel_of(*view, 9 * 6 - 1), background(10, 8));
}

struct CaptureCase {
    const char* name;
    Rect rect;
};

TEST(Capture, OutsideThePageComesOutBlack) {
    // The block is filled with a non-black pattern first, so black must be
    // written, not left over.
    const CaptureCase cases[] = {
        {"inside", {3, 2, 9, 6}},
        {"across the top-left corner", {-3, -2, 4, 3}},
        {"across the bottom-right corner", {9, 7, 15, 12}},
        {"across the left edge only", {-5, 4, 2, 6}},
        {"across the right edge only", {10, 4, 16, 6}},
        {"across the top edge only", {4, -3, 6, 1}},
        {"across the bottom edge only", {4, 9, 6, 14}},
        {"larger than the page on all sides", {-4, -3, 16, 13}},
        {"entirely to the left", {-9, 2, -1, 6}},
        {"entirely below", {2, 11, 6, 14}},
        {"far away", {INT_MAX - 4, INT_MIN, INT_MAX, INT_MIN + 3}},
    };
    Page page(13, 11);
    paint_background(page);
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned int size = graphics::raster::block_size(c.rect);
        ASSERT_NE(size, 0u);
        auto block = block_buffer(size);
        graphics::raster::capture(page, c.rect, block.data());
        const auto view = graphics::raster::view_block(block.data(), size);
        ASSERT_TRUE(view.has_value());

        const std::int64_t left = std::min(c.rect.left, c.rect.right), top = std::min(c.rect.top, c.rect.bottom);
        const int width = int(std::int64_t(std::max(c.rect.left, c.rect.right)) - left + 1);
        const int height = int(std::int64_t(std::max(c.rect.top, c.rect.bottom)) - top + 1);
        ASSERT_EQ(view->width, width);
        ASSERT_EQ(view->height, height);
        Image expected(width, height), actual(width, height);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                const std::int64_t x = left + i, y = top + j;
                expected.at(i, j) = x >= 0 && x < 13 && y >= 0 && y < 11 ? background(int(x), int(y)) : 0;
                actual.at(i, j) = pixel_of(*view, std::size_t(j) * std::size_t(width) + std::size_t(i));
            }
        EXPECT_TRUE(support::same_pixels(expected, actual, "capture " + std::string(c.name)));
    }
}

TEST(Capture, WritesNothingForABlockTooLargeOrNull) {
    Page page(13, 11);
    paint_background(page);
    const Rect too_large[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 32767, 32767}, {0, 0, INT_MAX, 0}};
    for (const Rect& r : too_large) {
        ASSERT_EQ(graphics::raster::block_size(r), 0u);
        auto block = block_buffer(64);
        const auto untouched = block;
        graphics::raster::capture(page, r, block.data());
        EXPECT_EQ(block, untouched) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_FALSE(graphics::raster::view_block(block.data(), 64).has_value());
    }
    graphics::raster::capture(page, {0, 0, 3, 3}, nullptr);  // must simply return
}

TEST(ViewBlock, TakesOnlyATaggedBlockOfTheSizeGiven) {
    const unsigned int size = graphics::raster::block_size({0, 0, 2, 2});
    EXPECT_FALSE(graphics::raster::view_block(nullptr, size).has_value());

    auto zeros = block_buffer(64, 0);
    EXPECT_FALSE(graphics::raster::view_block(zeros.data(), 64).has_value());

    Page page(13, 11);
    auto block = block_buffer(size);
    graphics::raster::capture(page, {0, 0, 2, 2}, block.data());
    ASSERT_TRUE(graphics::raster::view_block(block.data(), size).has_value());

    // A real block with one byte of its tag changed is no longer a block.
    for (int byte = 0; byte < 4; ++byte) {
        auto damaged = block;
        reinterpret_cast<unsigned char*>(damaged.data())[byte] ^= 0x01;
        EXPECT_FALSE(graphics::raster::view_block(damaged.data(), size).has_value()) << "tag byte " << byte;
    }
    // Nor is it one where its header gives another size than its memory has.
    for (std::size_t bytes : {0u, 15u, 16u, size - 4, size - 1, size + 1, size + 4})
        EXPECT_FALSE(graphics::raster::view_block(block.data(), bytes).has_value()) << bytes << " bytes";
    struct HeaderCase {
        const char* name;
        std::uint32_t width, height;
    };
    for (const HeaderCase& c : {HeaderCase{"a row more", 3, 4}, HeaderCase{"a column more", 4, 3},
                                HeaderCase{"no columns", 0, 3}, HeaderCase{"no rows", 3, 0},
                                // 9 × (2^30 + 1) pixels count as 9 in 32 bits.
                                HeaderCase{"a size that wraps to the memory's", 9, 0x40000001}}) {
        auto changed = block;
        changed[1] = c.width;
        changed[2] = c.height;
        EXPECT_FALSE(graphics::raster::view_block(changed.data(), size).has_value()) << c.name;
    }
}

// Memory is drawn from only when capture filled it as a block, at that
// address and with that size.
TEST(FilledBlocks, KnowOnlyTheBlocksFilledUntilMemoryOverlappingThemIsFilled) {
    Page page(13, 11);
    paint_background(page);
    auto memory = block_buffer(256);
    auto* bytes = reinterpret_cast<unsigned char*>(memory.data());
    graphics::raster::FilledBlocks blocks;
    const auto fill = [&](std::size_t at, const Rect& r) {
        graphics::raster::capture(page, r, bytes + at);
        blocks.filled(bytes + at, graphics::raster::block_size(r));
    };
    const auto known = [&](std::size_t at) { return blocks.view(bytes + at).has_value(); };

    graphics::raster::capture(page, {0, 0, 2, 2}, bytes);  // a block's bytes, not told of
    EXPECT_FALSE(known(0));
    fill(0, {1, 1, 3, 3});  // 3 × 3: bytes 0 to 51
    ASSERT_TRUE(known(0));
    EXPECT_EQ(blocks.view(bytes)->width, 3);
    EXPECT_EQ(pixel_of(*blocks.view(bytes), 0), background(1, 1));
    std::memcpy(bytes + 128, bytes, 52);
    EXPECT_FALSE(known(128)) << "a copy of a block";
    EXPECT_FALSE(known(4)) << "an address inside a block";
    EXPECT_FALSE(blocks.view(nullptr).has_value());
    // Its header changed after the fill: no longer the block it was.
    const std::uint32_t rows = 9;
    std::memcpy(bytes + 8, &rows, sizeof rows);
    EXPECT_FALSE(known(0));

    fill(0, {1, 1, 3, 3});
    fill(60, {0, 0, 1, 1});  // bytes 60 to 91: beside the first, not over it
    EXPECT_TRUE(known(0));
    EXPECT_TRUE(known(60));
    fill(40, {0, 0, 1, 0});  // bytes 40 to 63: over the end of one and the start of the other
    EXPECT_FALSE(known(0));
    EXPECT_FALSE(known(60));
    EXPECT_TRUE(known(40));
    fill(33, {0, 0, 3, 3});  // bytes 33 to 112, at an odd address, over the whole of it
    EXPECT_FALSE(known(40));
    EXPECT_TRUE(known(33));
    // A fill of no bytes, for a rectangle too large for a block, leaves
    // nothing there to draw.
    fill(33, {INT_MIN, 0, INT_MAX, 0});
    EXPECT_FALSE(known(33));
}

// --- Page --------------------------------------------------------------------

TEST(PageState, StartsBlackAndFills) {
    Page page(13, 11);
    EXPECT_EQ(page.width(), 13);
    EXPECT_EQ(page.height(), 11);
    EXPECT_TRUE(support::same_pixels(Image(13, 11, 0), page_image(page), "new page"));

    page.fill(0x123456);
    EXPECT_TRUE(support::same_pixels(Image(13, 11, 0x123456), page_image(page), "filled page"));
    page.fill(0);
    EXPECT_TRUE(support::same_pixels(Image(13, 11, 0), page_image(page), "page filled black again"));
}

TEST(PageState, GenerationMovesOnChangesAndNotOnReads) {
    Page page(13, 11);
    auto g = page.generation();

    page.fill(0x00FF00);
    EXPECT_GT(page.generation(), g) << "fill";
    g = page.generation();

    page.fill(0x00FF00);  // the same colour again is still a change request
    EXPECT_GT(page.generation(), g) << "fill with the same colour";
    g = page.generation();

    const Pixel one = 0xFFFFFF;
    graphics::raster::put(page, 4, 4, BlockView{1, 1, &one}, Op::Copy);
    EXPECT_GT(page.generation(), g) << "put";
    g = page.generation();

    // Reading, in every way a caller can, leaves the generation alone.
    (void)page.row(3)[2];
    (void)page_image(page);
    auto block = block_buffer(graphics::raster::block_size({0, 0, 12, 10}));
    graphics::raster::capture(page, {0, 0, 12, 10}, block.data());
    (void)graphics::raster::view_block(block.data(), graphics::raster::block_size({0, 0, 12, 10}));
    (void)graphics::raster::block_size({0, 0, 12, 10});
    EXPECT_EQ(page.generation(), g);
}

}  // namespace

// --- A fill kept pending -------------------------------------------------------
//
// A fill is written only when the page's pixels are next reached, and dropped
// when a drawing replaces every pixel first. Every way of reaching the pixels
// after a fill must see what an immediate fill would have left.

struct AfterFillCase {
    const char* name;
    Op op;
    int left, top, width, height;  // the block drawn after the fill
};

TEST(PendingFill, DrawingAfterAFillSeesTheFilledPage) {
    constexpr int W = 13, H = 11;
    constexpr Pixel colour = 0x0F0F0F;
    const AfterFillCase cases[] = {
        {"copy of the page's size", Op::Copy, 0, 0, W, H},
        {"copy larger than the page on every side", Op::Copy, -1, -1, W + 2, H + 2},
        {"copy larger to the right and below", Op::Copy, 0, 0, W + 1, H + 1},
        {"copy leaving the first column", Op::Copy, 1, 0, W, H},
        {"copy leaving the last column", Op::Copy, 0, 0, W - 1, H},
        {"copy leaving the first row", Op::Copy, 0, 1, W, H},
        {"copy leaving the last row", Op::Copy, -1, -1, W + 1, H},
        {"copy inside", Op::Copy, 4, 4, 3, 3},
        {"not over the whole page", Op::Not, -1, -1, W + 2, H + 2},
        {"not leaving the last row", Op::Not, 0, 0, W, H - 1},
        {"and over the whole page", Op::And, 0, 0, W, H},
        {"or over the whole page", Op::Or, 0, 0, W, H},
        {"xor over the whole page", Op::Xor, -1, -1, W + 2, H + 2},
        {"and clipped at the top-left corner", Op::And, -2, -2, 5, 5},
        {"or inside", Op::Or, 4, 4, 3, 3},
    };
    for (const AfterFillCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Pixel> pixels(std::size_t(c.width) * std::size_t(c.height));
        for (int j = 0; j < c.height; ++j)
            for (int i = 0; i < c.width; ++i) pixels[std::size_t(j) * std::size_t(c.width) + std::size_t(i)] = block_pixel(i, j);

        Page page(W, H);
        paint_background(page);
        page.fill(colour);
        graphics::raster::put(page, c.left, c.top, BlockView{c.width, c.height, pixels.data()}, c.op);

        Image expected(W, H, colour);
        for (int j = 0; j < c.height; ++j)
            for (int i = 0; i < c.width; ++i) {
                const int x = c.left + i, y = c.top + j;
                if (x >= 0 && x < W && y >= 0 && y < H) expected.at(x, y) = combined(colour, block_pixel(i, j), c.op);
            }
        EXPECT_TRUE(support::same_pixels(expected, page_image(page), c.name));
    }
}

TEST(PendingFill, ReadingAfterAFillSeesTheFill) {
    constexpr int W = 13, H = 11;
    const Image filled(W, H, 0x0F0F0F);

    {
        SCOPED_TRACE("capture, partly outside the page");
        Page page(W, H);
        paint_background(page);
        page.fill(0x0F0F0F);
        auto block = block_buffer(graphics::raster::block_size({-1, -1, 2, 2}));
        graphics::raster::capture(page, {-1, -1, 2, 2}, block.data());
        const auto view = graphics::raster::view_block(block.data(), graphics::raster::block_size({-1, -1, 2, 2}));
        ASSERT_TRUE(view);
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(pixel_of(*view, std::size_t(j * 4 + i)), (i == 0 || j == 0) ? 0u : 0x0F0F0Fu) << i << "," << j;
    }
    // Reading rows, as a window does to show the page, after more drawing.
    const struct {
        const char* name;
        std::function<void(Page&)> then;  // after a fill with 0xFFFFFF
        Pixel at_5_3;                     // every other pixel is 0x0F0F0F
    } cases[] = {
        {"a second fill", [](Page& page) { page.fill(0x0F0F0F); }, 0x0F0F0F},
        {"a copy that drops the fill, then a fill",
         [](Page& page) {
             std::vector<Pixel> pixels(std::size_t(W) * H, 0x00AA00);
             graphics::raster::put(page, 0, 0, BlockView{W, H, pixels.data()}, Op::Copy);
             page.fill(0x0F0F0F);
         },
         0x0F0F0F},
        {"a fill, then one pixel through write access",
         [](Page& page) {
             page.fill(0x0F0F0F);
             page.row_for_write(3)[5] = 0x123456;
             page.mark_changed();
         },
         0x123456},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(W, H);
        paint_background(page);
        page.fill(0xFFFFFF);
        c.then(page);
        Image expected = filled;
        expected.at(5, 3) = c.at_5_3;
        EXPECT_TRUE(support::same_pixels(expected, page_image(page), c.name));
    }
}

// --- Damage: what changed since a page was last shown -------------------------
//
// A window puts on screen only the damage of a page, so a changed pixel
// outside it would stay stale on screen. Each case starts from a painted page
// with its damage cleared, draws, and checks both that every changed pixel is
// inside the damage and that the damage is the expected rectangle.

struct DamageCase {
    const char* name;
    std::function<void(Page&)> draw;
    Rect expected;  // right < left: nothing
};

TEST(Damage, HoldsEveryChangedPixelAndNoMoreThanTheDrawingTouched) {
    constexpr int W = 13, H = 11;
    // The painted background, as a block: copying it back changes nothing.
    static std::vector<Pixel> same(std::size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) same[std::size_t(y) * W + std::size_t(x)] = background(x, y);
    // The background with rows 3 to 5 changed between columns 2 and 9.
    static std::vector<Pixel> three_rows = same;
    for (int y = 3; y <= 5; ++y)
        for (int x = 2; x <= 9; ++x) three_rows[std::size_t(y) * W + std::size_t(x)] = 0x0000FF;
    const Pixel white = 0xFFFFFF, black = 0;
    const auto put = [](Page& page, int left, int top, int w, int h, const Pixel* pixels, Op op) {
        graphics::raster::put(page, left, top, BlockView{w, h, pixels}, op);
    };
    const DamageCase cases[] = {
        {"nothing drawn", [](Page&) {}, {0, 0, -1, -1}},
        {"a copy of what the page holds", [&](Page& p) { put(p, 0, 0, W, H, same.data(), Op::Copy); }, {0, 0, -1, -1}},
        {"a copy changing three rows", [&](Page& p) { put(p, 0, 0, W, H, three_rows.data(), Op::Copy); }, {0, 3, W - 1, 5}},
        {"a copy of one pixel", [&](Page& p) { put(p, 4, 6, 1, 1, &white, Op::Copy); }, {4, 6, 4, 6}},
        {"an and clipped at the top-left corner", [&](Page& p) { put(p, -1, -1, 1, 1, &black, Op::And); put(p, 0, 0, 1, 1, &black, Op::And); }, {0, 0, 0, 0}},
        {"an or of one pixel at the bottom-right corner", [&](Page& p) { put(p, W - 1, H - 1, 1, 1, &white, Op::Or); }, {W - 1, H - 1, W - 1, H - 1}},
        {"a fill", [](Page& p) { p.fill(0x123456); }, {0, 0, W - 1, H - 1}},
        {"a fill, then a copy over the whole page of what it held",
         [&](Page& p) {
             p.fill(0);
             put(p, 0, 0, W, H, same.data(), Op::Copy);
         },
         {0, 0, -1, -1}},
        {"a fill, then a whole-page copy changing three rows",
         [&](Page& p) {
             p.fill(0);
             put(p, 0, 0, W, H, three_rows.data(), Op::Copy);
         },
         {0, 3, W - 1, 5}},
        {"a fill, then one pixel", [&](Page& p) { p.fill(0); put(p, 4, 4, 1, 1, &white, Op::Copy); }, {0, 0, W - 1, H - 1}},
        {"a change reported without a place",
         [](Page& p) {
             p.row_for_write(2)[3] = 0x00FF00;
             p.mark_changed();
         },
         {0, 0, W - 1, H - 1}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(W, H);
        paint_background(page);
        page.clear_damage();
        const Image before = page_image(page);
        c.draw(page);
        const Image after = page_image(page);
        const Rect d = page.damage();
        if (c.expected.right < c.expected.left) {
            EXPECT_LT(d.right, d.left) << "damage " << d.left << "," << d.top << " to " << d.right << "," << d.bottom;
        } else {
            EXPECT_EQ(d.left, c.expected.left);
            EXPECT_EQ(d.top, c.expected.top);
            EXPECT_EQ(d.right, c.expected.right);
            EXPECT_EQ(d.bottom, c.expected.bottom);
        }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (before.at(x, y) != after.at(x, y)) {
                    EXPECT_TRUE(x >= d.left && x <= d.right && y >= d.top && y <= d.bottom) << "changed at " << x << "," << y;
                }
    }
}

TEST(Damage, ANewPageIsDamagedEverywhere) {
    Page page(13, 11);
    EXPECT_EQ(page.damage().left, 0);
    EXPECT_EQ(page.damage().top, 0);
    EXPECT_EQ(page.damage().right, 12);
    EXPECT_EQ(page.damage().bottom, 10);
}
