// PNG: every colour type and depth, interlaced or not, decoded exactly to
// 8-bit RGB; alpha and transparency dropped, gamma ignored; cut, lying or
// bloated files refused or kept within bounds.
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture_support.h"
#include "support.h"

namespace {

using namespace picture_support;
using pictures::PngColours;
using pictures::PngOptions;


// Every pixel its own colour up to 256 × 256.
Image many_colours(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = rgb(x * 5 % 256, y * 7 % 256, (x * 31 + y * 17 + 3) % 256);
    return im;
}

// Grey levels a depth of `bits` holds exactly, mixed across the picture.
Image grey_levels(int w, int h, int bits) {
    const int top = (1 << bits) - 1;
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = Pixel((x * 3 + y * 5) % (top + 1) * 255 / top) * 0x010101u;
    return im;
}

TEST(Png, EveryKindDecodesExactly) {
    struct Kind {
        const char* name;
        Image image;
        PngOptions options;
    };
    // 37 × 29: odd sizes, which leave partial bytes in low-depth rows and
    // partial blocks in every pass of an interlaced picture.
    const Kind kinds[] = {
        {"RGB", many_colours(37, 29), {}},
        {"RGB with alpha", many_colours(37, 29), {.colours = PngColours::RgbAlpha}},
        {"RGB, 16 bits", many_colours(37, 29), {.depth = 16}},
        {"RGB with alpha, 16 bits", many_colours(37, 29), {.colours = PngColours::RgbAlpha, .depth = 16}},
        {"RGB with a transparent colour", many_colours(37, 29), {.transparency = true}},
        {"RGB with a gamma chunk", many_colours(37, 29), {.gamma = true}},
        {"grey, 1 bit", grey_levels(37, 29, 1), {.colours = PngColours::Grey, .depth = 1}},
        {"grey, 2 bits", grey_levels(37, 29, 2), {.colours = PngColours::Grey, .depth = 2}},
        {"grey, 4 bits", grey_levels(37, 29, 4), {.colours = PngColours::Grey, .depth = 4}},
        {"grey, 8 bits", grey_levels(37, 29, 8), {.colours = PngColours::Grey}},
        {"grey, 16 bits", grey_levels(37, 29, 8), {.colours = PngColours::Grey, .depth = 16}},
        {"grey with a transparent level", grey_levels(37, 29, 2),
         {.colours = PngColours::Grey, .depth = 2, .transparency = true}},
        {"grey with alpha", grey_levels(37, 29, 8), {.colours = PngColours::GreyAlpha}},
        {"grey with alpha, 16 bits", grey_levels(37, 29, 8), {.colours = PngColours::GreyAlpha, .depth = 16}},
        {"palette, 1 bit", few_colours(37, 29, 2), {.colours = PngColours::Palette, .depth = 1}},
        {"palette, 2 bits", few_colours(37, 29, 4), {.colours = PngColours::Palette, .depth = 2}},
        {"palette, 4 bits", few_colours(37, 29, 16), {.colours = PngColours::Palette, .depth = 4}},
        {"palette, 8 bits", few_colours(37, 29, 256), {.colours = PngColours::Palette}},
        {"palette with a transparent entry", few_colours(37, 29, 16),
         {.colours = PngColours::Palette, .depth = 4, .transparency = true}},
        {"interlaced RGB", many_colours(37, 29), {.interlaced = true}},
        {"interlaced palette, 4 bits", few_colours(37, 29, 16),
         {.colours = PngColours::Palette, .depth = 4, .interlaced = true}},
        {"interlaced grey with alpha, 16 bits", grey_levels(37, 29, 8),
         {.colours = PngColours::GreyAlpha, .depth = 16, .interlaced = true}},
        {"interlaced 1 x 1", many_colours(1, 1), {.interlaced = true}},
        {"interlaced 3 x 2", many_colours(3, 2), {.interlaced = true}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const auto decoded = picture::decode(pictures::encode_png(k.image, k.options), {});
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(support::same_pixels(k.image, image_of(*decoded), std::string("png ") + k.name));
    }
}

TEST(Png, SixteenBitChannelsRoundToTheNearestEightBitValue) {
    // v × 256 + low is v + low / 256 of 255 steps, rounded: exactly
    // (2 × (v × 256 + low) + 257) / 514. 0xFFFF stays 0xFF.
    Image levels(256, 1);
    for (int v = 0; v < 256; ++v) levels.at(v, 0) = Pixel(v) * 0x010101u;
    for (int low : {0x00, 0x7F, 0x80, 0xFF}) {
        SCOPED_TRACE("low byte " + std::to_string(low));
        const auto decoded = picture::decode(pictures::encode_png(levels, {.depth = 16, .low_byte = low}), {});
        ASSERT_TRUE(decoded.has_value());
        Image expected(256, 1);
        for (int v = 0; v < 256; ++v) expected.at(v, 0) = Pixel((2 * (v * 256 + low) + 257) / 514) * 0x010101u;
        EXPECT_TRUE(support::same_pixels(expected, image_of(*decoded), "png 16 bits"));
    }
}

// The bytes with one chunk added before the end chunk.
std::vector<std::uint8_t> with_chunk(std::vector<std::uint8_t> png, const char* type,
                                     const std::vector<std::uint8_t>& data) {
    // Sized at once: GCC 12 at -O3 warns falsely about the inserts into a
    // vector that grows byte by byte.
    std::vector<std::uint8_t> chunk(8 + data.size());
    for (int k = 0; k < 4; ++k) chunk[std::size_t(k)] = std::uint8_t(data.size() >> (8 * (3 - k)));
    std::copy(type, type + 4, chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    const uLong crc = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
    for (int k = 3; k >= 0; --k) chunk.push_back(std::uint8_t(crc >> (8 * k)));
    png.insert(png.end() - 12, chunk.begin(), chunk.end());
    return png;
}

// The bytes with the header's dimensions changed and its checksum made right.
std::vector<std::uint8_t> claiming(std::vector<std::uint8_t> png, std::uint32_t width, std::uint32_t height) {
    for (int k = 0; k < 4; ++k) {
        png[std::size_t(16 + k)] = std::uint8_t(width >> (24 - 8 * k));
        png[std::size_t(20 + k)] = std::uint8_t(height >> (24 - 8 * k));
    }
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int k = 0; k < 4; ++k) png[std::size_t(29 + k)] = std::uint8_t(crc >> (24 - 8 * k));
    return png;
}

TEST(Png, CutLyingOrCorruptFilesDrawNothing) {
    const auto whole = pictures::encode_png(many_colours(19, 13), {.interlaced = true});
    TempDir dir;
    const std::string path = dir.file("x.png");
    // Interlaced, the picture is put together before it is drawn; not
    // interlaced, its rows are resampled as they come, and a cut after some
    // of them must still draw nothing.
    for (const auto& file : {whole, pictures::encode_png(many_colours(19, 13))}) {
        for (std::size_t n = 0; n < file.size(); ++n) {
            SCOPED_TRACE("cut to " + std::to_string(n) + " of " + std::to_string(file.size()));
            const std::vector<std::uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(n));
            ASSERT_FALSE(picture::decode(cut, {}).has_value());
            dir.write("x.png", cut);
            Page page(8, 8);
            ASSERT_FALSE(picture::draw_file(page, path.c_str(), {0, 0, 7, 7}, {}));
            ASSERT_EQ(page.generation(), 0u);
        }
    }
    auto flipped = whole;  // one bit of the pixel data changed: its checksum fails
    flipped.at(flipped.size() - 20) ^= 0x10;
    struct Lie {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string why;  // what the outcome says, where the kit says it
    };
    // A size past the kit's bounds is named, as for BMP and JPEG; sizes no
    // PNG may have are libpng's to refuse.
    const Lie lies[] = {
        {"a corrupt pixel chunk", flipped, ""},
        {"16385 columns", claiming(whole, 16385, 13), "16385 × 13, larger than 16384 × 16384"},
        {"16384 x 16384, past 64 megapixels", claiming(whole, 16384, 16384), "16384 × 16384, more than 64 megapixels"},
        {"2^31 - 1 rows", claiming(whole, 19, 0x7FFFFFFF), "19 × 2147483647, larger than 16384 × 16384"},
        {"2^32 - 1 columns", claiming(whole, 0xFFFFFFFF, 13), ""},
        {"no rows", claiming(whole, 19, 0), ""},
        {"more rows than its data", claiming(whole, 19, 4000), ""},
    };
    for (const Lie& l : lies) {
        SCOPED_TRACE(l.name);
        EXPECT_FALSE(picture::decode(l.bytes, {}).has_value());
        Page page(8, 8);
        const picture::Outcome outcome = picture::draw_file(page, dir.write("x.png", l.bytes).c_str(), {0, 0, 7, 7}, {});
        EXPECT_FALSE(outcome);
        if (!l.why.empty()) {
            EXPECT_EQ(outcome.why, l.why);
        }
    }
}

TEST(Png, CompressedTextThatWouldFillMemoryIsSkipped) {
    // 32 MiB of zeros deflate to a few dozen kilobytes; the text chunk is
    // dropped, not inflated, and the picture decodes.
    const std::vector<std::uint8_t> zeros(32u << 20, 0);
    uLongf size = compressBound(uLong(zeros.size()));
    std::vector<std::uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    std::vector<std::uint8_t> deflated(size);
    ASSERT_EQ(compress2(deflated.data(), &size, zeros.data(), uLong(zeros.size()), 9), Z_OK);
    text.insert(text.end(), deflated.begin(), deflated.begin() + std::ptrdiff_t(size));
    const Image image = many_colours(19, 13);
    const auto decoded = picture::decode(with_chunk(pictures::encode_png(image), "zTXt", text), {});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(support::same_pixels(image, image_of(*decoded), "png with a text bomb"));
}

TEST(Png, ASignatureAloneDrawsNothingAndLeavesThePageAlone) {
    TempDir dir;
    picture_support::expect_draws_nothing(
        dir.write("x.bmp", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}),
        "png signature");
}

TEST(Png, ReportsProgressEveryFewHundredRows) {
    TempDir dir;
    Page page(7, 20);
    const auto tall = pictures::encode_png(picture_support::palette_colours(7, 2000, 100));
    const auto calls = picture_support::progress_calls(page, dir.write("tall.png", tall), {0, 0, 6, 19});
    ASSERT_TRUE(calls.has_value());
    EXPECT_GE(*calls, 5);
}

}  // namespace
