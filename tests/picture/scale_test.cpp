// Resampling into a rectangle, by hand-worked values: shrinking averages what
// each pixel covers, fractions at the edges included; black keeps its place;
// fine detail averages out instead of aliasing; a picture that arrives row by
// row draws nothing until the last row.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/scale.h"
#include "support.h"

namespace {

namespace picture = graphics::picture;
using graphics::raster::Page;
using graphics::raster::Pixel;
using graphics::raster::Rect;
using support::Image;

Pixel grey(int v) { return Pixel(v) * 0x010101u; }

picture::Picture picture_of(int width, int height, const std::vector<Pixel>& pixels) {
    return picture::Picture{width, height, pixels};
}

Image drawn(const picture::Picture& p, int width, int height) {
    Page page(width, height);
    picture::draw(page, {0, 0, width - 1, height - 1}, p);
    return support::page_image(page);
}

TEST(Scale, ShrinkingAveragesWhatEachPixelCovers) {
    struct Case {
        const char* name;
        picture::Picture source;
        int width, height;
        std::vector<Pixel> expected;
    };
    const Case cases[] = {
        // Three into two: each covers one pixel and half of the middle one,
        // (2 × 10 + 100) / 3 = 40 and (100 + 2 × 200) / 3 = 166.7.
        {"3 into 2, thirds", picture_of(3, 1, {grey(10), grey(100), grey(200)}), 2, 1, {grey(40), grey(167)}},
        {"2 x 2 blocks", picture_of(4, 2, {grey(10), grey(20), grey(30), grey(40), grey(50), grey(60), grey(70), grey(80)}),
         2, 1, {grey(35), grey(55)}},
        // Channels apart, and a half rounds up: (1 + 2 + 3 + 4) / 4 = 2.5.
        {"halves round up", picture_of(4, 1, {0x010A01, 0x020B02, 0x030C03, 0x040D04}), 1, 1, {0x030C03}},
        // Shrinking across, growing down: rows repeat, columns average.
        {"shrink across, grow down", picture_of(4, 1, {grey(10), grey(20), grey(90), grey(100)}), 2, 3,
         {grey(15), grey(95), grey(15), grey(95), grey(15), grey(95)}},
        // Five into three down: rows cover 5/3 each.
        {"5 into 3 down", picture_of(1, 5, {grey(0x30), grey(60), grey(90), grey(120), grey(150)}), 1, 3,
         {grey((3 * 0x30 + 2 * 60 + 2) / 5), grey((60 + 3 * 90 + 120 + 2) / 5), grey((2 * 120 + 3 * 150 + 2) / 5)}},
        // Black stays where the nearest pixel is black and nowhere else:
        // the first pixel's centre is on black; the second's average is
        // (0x60 + 2 × 0xC0) / 3.
        {"black keeps its place", picture_of(3, 1, {0x000000, grey(0x60), grey(0xC0)}), 2, 1, {0, grey(0xA0)}},
        // The average, (1 / 9 blue, 1 / 9 green), would round to black.
        {"no black where the nearest pixel is not",
         picture_of(3, 3, {0x000100, 0, 0, 0, 0x000001, 0, 0, 0, 0}), 1, 1, {0x000001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image expected(c.width, c.height);
        expected.pixels = c.expected;
        EXPECT_TRUE(support::same_pixels(expected, drawn(c.source, c.width, c.height), std::string("scale ") + c.name));
    }
}

TEST(Scale, FineDetailAveragesOutInsteadOfAliasing) {
    // Stripes one pixel wide, with one pixel of a third colour so that the
    // picture is not two-level. Halved they are an even grey; shrunk by a
    // ratio that is not whole they stay near it, where nearest sampling
    // would show whole stripes of 0x20 or 0xE0.
    Image stripes(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) stripes.at(x, y) = grey((x + y) % 2 ? 0xE0 : 0x20);
    stripes.at(63, 63) = grey(0x80);
    const picture::Picture p{64, 64, stripes.pixels};
    const Image half = drawn(p, 32, 32);
    for (int i = 0; i < 32 * 32 - 1; ++i) ASSERT_EQ(half.pixels[std::size_t(i)], grey(0x80)) << i;
    const Image odd = drawn(p, 21, 23);
    for (Pixel q : odd.pixels) ASSERT_LE(std::abs(int(q & 0xFF) - 0x80), 24) << std::hex << q;
}

TEST(Scale, TwoColourPicturesStayTwoColoured) {
    // Shrunk or grown by any ratio, a mask keeps exactly its two colours at
    // the pixels nearest sampling picks, while a picture of three colours
    // shrunk the same way is averaged.
    Image mask(29, 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 29; ++x) mask.at(x, y) = (x * x + 3 * y) % 7 < 3 ? 0x000000 : 0xFFFFFF;
    const picture::Picture p{29, 17, mask.pixels};
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{11, 7}, {28, 16}, {13, 40}, {60, 5}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Image out = drawn(p, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out.at(x, y), mask.at((2 * x + 1) * 29 / (2 * w), (2 * y + 1) * 17 / (2 * h))) << x << "," << y;
    }
    Image three = mask;
    three.at(0, 0) = 0x808080;
    const Image averaged = drawn(picture::Picture{29, 17, three.pixels}, 11, 7);
    EXPECT_GT(std::set<Pixel>(averaged.pixels.begin(), averaged.pixels.end()).size(), 3u);
}

TEST(Scale, NothingReachesThePageBeforeTheLastRow) {
    const Rect rect{0, 0, 5, 4};
    Page page(8, 8);
    page.fill(0x445566);
    const auto generation = page.generation();
    picture::Scaler scaler(page, rect, 12, 9);
    const std::vector<Pixel> row(12, 0x102030);
    for (int y = 0; y < 8; ++y) scaler.add_row(row.data());
    scaler.commit(page);  // one row short
    EXPECT_EQ(page.generation(), generation);
    EXPECT_EQ(page.row(0)[0], 0x445566u);
    scaler.add_row(row.data());
    scaler.commit(page);
    EXPECT_GT(page.generation(), generation);
    EXPECT_EQ(page.row(4)[5], 0x102030u);
    EXPECT_EQ(page.row(5)[5], 0x445566u);
}

}  // namespace
