// BMP decoding: every header kind, depth and compression against known pixels,
// exact channel expansion at every mask width, and damaged files, which must
// decode to nothing. Files are put together here field by field, so that each
// case can hold what a writer might write, right or wrong; at the end, files
// of the fixture writer read as readimagefile reads them.
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "picture/decoders.h"
#include "picture/picture.h"
#include "picture_support.h"
#include "support.h"

namespace {

namespace picture = graphics::picture;
using graphics::raster::Pixel;
using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// The fields of a BMP file. Defaults make a sound file around `pixels`.
struct Bmp {
    // 12: OS/2 1.x; 16 and 64: OS/2 2.x, short and whole; 40; 52 and 56: with
    // masks; 108: V4; 124: V5
    std::uint32_t header_bytes = 40;
    std::int32_t width = 0, height = 0;  // a negative height stores the rows from the top
    std::uint16_t bits = 24;
    std::uint32_t compression = kRgb;
    std::uint32_t colours_used = 0;
    // Inside headers of 52 bytes and more, else just after the header.
    std::vector<std::uint32_t> masks;
    // Written as 4 bytes, blue, green, red and the value's top byte, or as 3
    // (blue, green, red) after a 12-byte header.
    std::vector<std::uint32_t> palette;
    Bytes gap;     // between the palette and the pixels
    Bytes pixels;  // as stored
    std::optional<std::uint32_t> pixel_offset;  // default: where the pixels are
    std::optional<std::uint32_t> file_size;     // default: the true size
    Bytes profile;  // after the pixels, named by a V5 header
};

Bytes file_of(const Bmp& bmp) {
    Bytes out{'B', 'M'};
    put32(out, 0);  // file size, set at the end
    put32(out, 0);
    put32(out, 0);  // pixel offset, set below
    put32(out, bmp.header_bytes);
    if (bmp.header_bytes == 12) {
        put16(out, std::uint32_t(bmp.width));
        put16(out, std::uint32_t(bmp.height));
        put16(out, 1);
        put16(out, bmp.bits);
    } else {
        put32(out, std::uint32_t(bmp.width));
        put32(out, std::uint32_t(bmp.height));
        put16(out, 1);
        put16(out, bmp.bits);
    }
    // The short OS/2 2.x header stops at the bit count; the rest are taken as 0.
    if (bmp.header_bytes != 12 && bmp.header_bytes != 16) {
        put32(out, bmp.compression);
        put32(out, std::uint32_t(bmp.pixels.size()));
        put32(out, 2835);  // 72 dots per inch
        put32(out, 2835);
        put32(out, bmp.colours_used);
        put32(out, 0);
        if (bmp.header_bytes == 64) {
            // Units, reserved, recording, halftoning and its two sizes, colour
            // encoding and an application's identifier: for display, none of
            // them change a value.
            for (std::uint32_t v : {0u, 0u, 0u, 3u}) put16(out, v);
            for (std::uint32_t v : {0x00FF00FFu, 0x12345678u, 0u, 0xCAFEF00Du}) put32(out, v);
        } else if (bmp.header_bytes >= 52) {
            const std::size_t in_header = bmp.header_bytes == 52 ? 3 : 4;
            for (std::size_t i = 0; i < in_header; ++i) put32(out, i < bmp.masks.size() ? bmp.masks[i] : 0);
        }
        if (bmp.header_bytes >= 108) {
            put32(out, 0x73524742);  // 'sRGB'
            // Colour-space end points and gammas that would change every value
            // if they were used.
            for (int i = 0; i < 12; ++i) put32(out, 0x12345678u * std::uint32_t(i + 1));
        }
        if (bmp.header_bytes >= 124) {
            put32(out, 4);  // rendering intent
            put32(out, 0);  // profile offset, set at the end
            put32(out, std::uint32_t(bmp.profile.size()));
            put32(out, 0);
        }
        while (out.size() < 14 + std::size_t(std::min<std::uint32_t>(bmp.header_bytes, 256))) out.push_back(0);
        if (bmp.header_bytes < 52)
            for (std::uint32_t m : bmp.masks) put32(out, m);
    }
    for (std::uint32_t c : bmp.palette) {
        if (bmp.header_bytes == 12) {
            for (int k = 0; k < 3; ++k) out.push_back(std::uint8_t(c >> (8 * k)));
        } else {
            put32(out, c);
        }
    }
    out.insert(out.end(), bmp.gap.begin(), bmp.gap.end());
    const std::uint32_t offset = bmp.pixel_offset.value_or(std::uint32_t(out.size()));
    out.insert(out.end(), bmp.pixels.begin(), bmp.pixels.end());
    const std::uint32_t profile_at = std::uint32_t(out.size() - 14);
    out.insert(out.end(), bmp.profile.begin(), bmp.profile.end());

    Bytes field;
    put32(field, bmp.file_size.value_or(std::uint32_t(out.size())));
    put32(field, offset);
    std::copy(field.begin(), field.begin() + 4, out.begin() + 2);
    std::copy(field.begin() + 4, field.end(), out.begin() + 10);
    if (bmp.header_bytes == 124) {
        field.clear();
        put32(field, profile_at);
        std::copy(field.begin(), field.end(), out.begin() + 14 + 112);
    }
    return out;
}

using Rows = std::vector<std::vector<std::uint32_t>>;  // from the top

// Rows of stored values (palette indexes, or 16-, 24- or 32-bit pixels as the
// file holds them) packed as a BMP stores them: from the bottom unless
// top-down, the indexes of a byte from its high bits, each row padded to 32
// bits with bytes that are not zero, so that reading padding shows.
Bytes pack(int bits, const Rows& rows, bool top_down) {
    Bytes out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[top_down ? i : rows.size() - 1 - i];
        Bytes packed((row.size() * std::size_t(bits) + 31) / 32 * 4, 0);
        for (std::size_t x = 0; x < row.size(); ++x) {
            const std::uint32_t v = row[x];
            if (bits <= 8) {
                const std::size_t bit = x * std::size_t(bits);
                packed[bit / 8] |= std::uint8_t(v << (8 - bits - bit % 8));
            } else {
                const std::size_t at = x * std::size_t(bits / 8);
                for (int k = 0; k < bits / 8; ++k) packed[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
            }
        }
        const std::size_t used = (row.size() * std::size_t(bits) + 7) / 8;
        for (std::size_t k = used; k < packed.size(); ++k) packed[k] = 0xA5;
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

Pixel rgb(int r, int g, int b) { return Pixel(r) << 16 | Pixel(g) << 8 | Pixel(b); }

// 256 distinct colours, none black, for palettes.
Pixel indexed(int i) { return rgb((i * 3 + 1) % 256, 255 - i, i * 37 % 256); }
std::vector<std::uint32_t> palette_of(int count) {
    std::vector<std::uint32_t> p;
    for (int i = 0; i < count; ++i) p.push_back(indexed(i));
    return p;
}
std::vector<Pixel> indexes_to_colours(const std::vector<std::uint32_t>& row, int colours) {
    std::vector<Pixel> out;
    for (std::uint32_t i : row) out.push_back(int(i) < colours ? indexed(int(i)) : 0);
    return out;
}

support::Image image_of(const std::vector<std::vector<Pixel>>& rows) {
    support::Image im(int(rows[0].size()), int(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) im.at(int(x), int(y)) = rows[y][x];
    return im;
}
support::Image image_of(const picture::Picture& p) {
    support::Image im(p.width, p.height);
    im.pixels.assign(p.pixels.begin(), p.pixels.end());
    return im;
}

std::optional<picture::Picture> decode(const Bytes& file) { return picture::decode(file, {}); }

::testing::AssertionResult decodes_to(const Bytes& file, const std::vector<std::vector<Pixel>>& expected,
                                      const std::string& what) {
    const auto decoded = decode(file);
    if (!decoded) return ::testing::AssertionFailure() << what << ": not decoded";
    if (decoded->pixels.size() != std::size_t(decoded->width) * std::size_t(decoded->height))
        return ::testing::AssertionFailure() << what << ": pixel count does not match the size";
    return support::same_pixels(image_of(expected), image_of(*decoded), what);
}

// --- Uncompressed rows -------------------------------------------------------

struct RowsCase {
    const char* name;
    Bmp header;  // everything but the size and the pixels
    Rows stored;
    std::vector<std::vector<Pixel>> expected;
};

// A header of the given depth and fields; masks and palette as given.
Bmp header(std::uint16_t bits, std::uint32_t header_bytes = 40, std::uint32_t compression = kRgb,
           std::vector<std::uint32_t> masks = {}, std::vector<std::uint32_t> palette = {},
           std::uint32_t colours_used = 0) {
    Bmp b;
    b.bits = bits;
    b.header_bytes = header_bytes;
    b.compression = compression;
    b.masks = std::move(masks);
    b.palette = std::move(palette);
    b.colours_used = colours_used;
    return b;
}

const Pixel K = 0x000000, W = 0xFFFFFF;

std::vector<RowsCase> rows_cases() {
    std::vector<RowsCase> cases;
    // Palettes. A 10-pixel 1-bit row ends inside its second byte; 33 pixels
    // span two 32-bit words.
    const std::vector<std::uint32_t> ten_a = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0}, ten_b = {0, 1, 0, 0, 1, 1, 1, 0, 0, 1};
    auto as_colours = [](const std::vector<std::uint32_t>& row, Pixel zero, Pixel one) {
        std::vector<Pixel> out;
        for (std::uint32_t i : row) out.push_back(i ? one : zero);
        return out;
    };
    cases.push_back({"1-bit mask, black first", header(1, 40, kRgb, {}, {0x000000, 0xFFFFFF}, 2),
                     {ten_a, ten_b}, {as_colours(ten_a, K, W), as_colours(ten_b, K, W)}});
    // Paint programs save masks with either colour first, and some fill the
    // palette's fourth byte.
    cases.push_back({"1-bit mask, white first, fourth bytes set", header(1, 40, kRgb, {}, {0xFFFFFFFF, 0xFF000000}),
                     {ten_a, ten_b}, {as_colours(ten_a, W, K), as_colours(ten_b, W, K)}});
    std::vector<std::uint32_t> wide(33);
    for (std::size_t x = 0; x < wide.size(); ++x) wide[x] = x % 3 == 0 || x == 32;
    cases.push_back({"1-bit 33 wide", header(1, 40, kRgb, {}, {0x123456, 0xFEDCBA}), {wide, wide},
                     {as_colours(wide, 0x123456, 0xFEDCBA), as_colours(wide, 0x123456, 0xFEDCBA)}});

    const std::vector<std::uint32_t> four_a = {0, 5, 10, 15, 7}, four_b = {15, 14, 1, 2, 3};
    cases.push_back({"4-bit, 16 colours, odd width", header(4, 40, kRgb, {}, palette_of(16)), {four_a, four_b},
                     {indexes_to_colours(four_a, 16), indexes_to_colours(four_b, 16)}});
    cases.push_back({"4-bit, 3 colours used: indexes past them are black", header(4, 40, kRgb, {}, palette_of(3), 3),
                     {four_a, four_b}, {indexes_to_colours(four_a, 3), indexes_to_colours(four_b, 3)}});
    const std::vector<std::uint32_t> eight_a = {0, 1, 200}, eight_b = {255, 128, 1};
    cases.push_back({"8-bit, 256 colours", header(8, 40, kRgb, {}, palette_of(256)), {eight_a, eight_b},
                     {indexes_to_colours(eight_a, 256), indexes_to_colours(eight_b, 256)}});
    cases.push_back({"8-bit, 2 colours used", header(8, 40, kRgb, {}, palette_of(2), 2), {eight_a, eight_b},
                     {indexes_to_colours(eight_a, 2), indexes_to_colours(eight_b, 2)}});
    // No count: the palette is what fits before the pixels.
    const std::vector<std::uint32_t> up_to_5 = {3, 4, 5};
    cases.push_back({"8-bit, palette of 5 without a count", header(8, 40, kRgb, {}, palette_of(5)), {up_to_5},
                     {indexes_to_colours(up_to_5, 5)}});
    cases.push_back({"OS/2 1-bit", header(1, 12, kRgb, {}, {0xFFFFFF, 0x000000}), {ten_a},
                     {as_colours(ten_a, W, K)}});
    cases.push_back({"OS/2 8-bit, palette of 5", header(8, 12, kRgb, {}, palette_of(5)), {up_to_5, eight_a},
                     {indexes_to_colours(up_to_5, 5), indexes_to_colours(eight_a, 5)}});
    cases.push_back({"OS/2 4-bit", header(4, 12, kRgb, {}, palette_of(16)), {four_a},
                     {indexes_to_colours(four_a, 16)}});
    cases.push_back({"OS/2 24-bit", header(24, 12), {{0x123456, 0xFFFFFF, 0}}, {{0x123456, W, K}}});
    // OS/2 2.x: palette entries of 4 bytes, as after a 40-byte header; the
    // short form has no colour count, so the palette is what fits.
    cases.push_back({"OS/2 2.x 8-bit, 3 colours used", header(8, 64, kRgb, {}, palette_of(3), 3), {eight_a, eight_b},
                     {indexes_to_colours(eight_a, 3), indexes_to_colours(eight_b, 3)}});
    cases.push_back({"OS/2 2.x 4-bit", header(4, 64, kRgb, {}, palette_of(16)), {four_a, four_b},
                     {indexes_to_colours(four_a, 16), indexes_to_colours(four_b, 16)}});
    cases.push_back({"OS/2 2.x 24-bit", header(24, 64), {{0x123456, 0xFFFFFF, 0}}, {{0x123456, W, K}}});
    cases.push_back({"OS/2 2.x short 1-bit", header(1, 16, kRgb, {}, {0xFFFFFF, 0x000000}), {ten_a, ten_b},
                     {as_colours(ten_a, W, K), as_colours(ten_b, W, K)}});
    cases.push_back({"OS/2 2.x short 8-bit, palette of 5", header(8, 16, kRgb, {}, palette_of(5)), {up_to_5, up_to_5},
                     {indexes_to_colours(up_to_5, 5), indexes_to_colours(up_to_5, 5)}});
    cases.push_back({"OS/2 2.x short 24-bit", header(24, 16), {{0x123456, 0xFFFFFF, 0}, {0x010203, 0, 0xFF0000}},
                     {{0x123456, W, K}, {0x010203, K, 0xFF0000}}});

    // 16 bits. Five bits: 1 -> 8, 16 -> 132; six bits: 1 -> 4, 32 -> 130;
    // four bits: 8 -> 136, 1 -> 17.
    cases.push_back({"16-bit 555 by default", header(16),
                     {{0x7FFF, 0x0000, 0xFFFF}, {0x7C00, 0x0001, 0x4210}},
                     {{W, K, W}, {0xFF0000, 0x000008, 0x848484}}});
    const std::vector<std::uint32_t> m565 = {0xF800, 0x07E0, 0x001F};
    const Rows s565 = {{0xFFFF, 0x0000, 0x07E0}, {0x0020, 0x0800, 0x8410}};
    const std::vector<std::vector<Pixel>> e565 = {{W, K, 0x00FF00}, {0x000400, 0x080000, 0x848284}};
    cases.push_back({"16-bit 565, masks after the header", header(16, 40, kBitFields, m565), s565, e565});
    cases.push_back({"16-bit 565, masks in a 52-byte header", header(16, 52, kBitFields, m565), s565, e565});
    cases.push_back({"16-bit 444, masks in a 56-byte header",
                     header(16, 56, kBitFields, {0x0F00, 0x00F0, 0x000F, 0xF000}),
                     {{0x0FFF, 0xF000, 0x0F00}, {0x0888, 0x0001, 0x00F0}},
                     {{W, K, 0xFF0000}, {0x888888, 0x000011, 0x00FF00}}});

    cases.push_back({"24-bit", header(24), {{0x123456, 0xFFFFFF, 0}, {0x010203, 0xFF0000, 0x0000FF}},
                     {{0x123456, W, K}, {0x010203, 0xFF0000, 0x0000FF}}});

    // 32 bits: the fourth byte, alpha or not, never shows.
    cases.push_back({"32-bit, fourth byte dropped", header(32), {{0xFF123456, 0x80FFFFFF}, {0x00000000, 0x7F000000}},
                     {{0x123456, W}, {K, K}}});
    cases.push_back({"32-bit, red in the low byte", header(32, 40, kBitFields, {0x0000FF, 0x00FF00, 0xFF0000}),
                     {{0x00563412, 0xFFFFFFFF, 0xFF000000}}, {{0x123456, W, K}}});
    cases.push_back({"32-bit alpha bit fields", header(32, 40, kAlphaBitFields, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
                     {{0xFF102030, 0x00FFFFFF, 0x80000000}}, {{0x102030, W, K}}});
    // Ten bits: 512 -> 128, 3 -> 1, 2 -> 0.
    cases.push_back({"32-bit, 10-bit channels", header(32, 40, kBitFields, {0x3FF00000, 0x000FFC00, 0x000003FF}),
                     {{0x3FF00200, (3u << 20) | (2u << 10) | 1u}, {0xFFFFFFFF, 0xC0000000}},
                     {{0xFF0080, 0x010000}, {W, K}}});
    // 24 bits: 2^23 -> 128 and 2^23 - 1 -> 127, the two sides of a half.
    cases.push_back({"32-bit, a 24-bit channel and none for green",
                     header(32, 40, kBitFields, {0xFF000000, 0, 0x00FFFFFF}),
                     {{0xFFFFFFFF, 0x00800000}, {0x80000000, 0x007FFFFF}},
                     {{0xFF00FF, 0x000080}, {0x800000, 0x00007F}}});
    cases.push_back({"V4 header with bit fields and colour space",
                     header(32, 108, kBitFields, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}),
                     {{0xAA123456, 0xFFFFFFFF}}, {{0x123456, W}}});
    // Without bit fields the header's masks are not used.
    Bmp v5 = header(32, 124, kRgb, {0x000000FF, 0x0000FF00, 0x00FF0000, 0});
    v5.profile = Bytes(64, 0xC3);
    cases.push_back({"V5 header with a colour profile", v5, {{0x00123456, 0x00FFFFFF}}, {{0x123456, W}}});
    Bmp v5_palette = header(8, 124, kRgb, {}, palette_of(3), 3);
    cases.push_back({"V5 header, 8-bit", v5_palette, {eight_a}, {indexes_to_colours(eight_a, 3)}});

    // Fields that real files get wrong or use freely.
    Bmp gap = header(24);
    gap.gap = Bytes(10, 0x5A);
    cases.push_back({"a gap before the pixels", gap, {{0x123456, 0xABCDEF}}, {{0x123456, 0xABCDEF}}});
    Bmp size_wrong = header(8, 40, kRgb, {}, palette_of(4), 4);
    size_wrong.file_size = 0xFFFFFFFF;
    cases.push_back({"a wrong file size", size_wrong, {{0, 3}}, {{indexed(0), indexed(3)}}});
    Bmp no_size = header(24);
    no_size.file_size = 0;
    cases.push_back({"no file size", no_size, {{0x123456}}, {{0x123456}}});
    // Bit counts above 8 may carry a palette for display; it changes nothing.
    cases.push_back({"24-bit with a palette", header(24, 40, kRgb, {}, palette_of(4), 4), {{0x123456, 0}},
                     {{0x123456, K}}});
    return cases;
}

TEST(BmpRows, DecodeExactlyFromTheBottomAndFromTheTop) {
    for (const RowsCase& c : rows_cases()) {
        for (bool top_down : {false, true}) {
            if (top_down && c.header.header_bytes == 12) continue;  // 16-bit heights have no sign
            const std::string name = std::string(c.name) + (top_down ? ", top-down" : ", bottom-up");
            SCOPED_TRACE(name);
            Bmp bmp = c.header;
            bmp.width = std::int32_t(c.stored[0].size());
            bmp.height = std::int32_t(c.stored.size()) * (top_down ? -1 : 1);
            bmp.pixels = pack(bmp.bits, c.stored, top_down);
            EXPECT_TRUE(decodes_to(file_of(bmp), c.expected, name));
        }
    }
}

TEST(BmpRows, ChannelsOfEveryWidthExpandExactly) {
    // A channel of n bits, alone in a 32-bit pixel's low bits: every value v
    // comes out as v * 255 / (2^n - 1) rounded, so none is black but 0, none
    // white but all bits set, and 8 bits come out as they are.
    for (int n = 1; n <= 32; ++n) {
        // Made by appending: GCC 12 for 32-bit x86 warns, wrongly, of an
        // overlapping copy in "text" + std::to_string(n) here.
        const std::string what = std::string("channel of ").append(std::to_string(n)).append(" bits");
        SCOPED_TRACE(what);
        const std::uint64_t max = (std::uint64_t(1) << n) - 1;
        std::vector<std::uint32_t> values = {0, std::uint32_t(max), std::uint32_t(max / 2), std::uint32_t(max / 2 + 1),
                                             std::uint32_t(max - 1)};
        for (std::uint64_t k = 0; k < 64; ++k) values.push_back(std::uint32_t(max * k / 63));
        std::vector<Pixel> expected;
        for (std::uint32_t v : values) expected.push_back(Pixel(std::lround(double(v) * 255.0 / double(max))));
        const Bmp bmp = [&] {
            Bmp b = header(32, 40, kBitFields, {0, 0, std::uint32_t(max)});
            b.width = std::int32_t(values.size());
            b.height = 1;
            b.pixels = pack(32, {values}, false);
            return b;
        }();
        ASSERT_EQ(expected[0], 0u);
        ASSERT_EQ(expected[1], 0xFFu);
        EXPECT_TRUE(decodes_to(file_of(bmp), {expected}, what));
    }
}

// --- Run-length coding --------------------------------------------------------

// A picture of run-length coded indexes into 16 colours.
Bmp runs(std::uint32_t compression, std::int32_t width, std::int32_t height, Bytes stream) {
    Bmp b = header(compression == kRle8 ? 8 : 4, 40, compression, {}, palette_of(16), 16);
    b.width = width;
    b.height = height;
    b.pixels = std::move(stream);
    return b;
}

struct RunsCase {
    const char* name;
    Bmp bmp;
    std::vector<std::vector<int>> expected;  // indexes from the top; -1: black
};

// Each case decodes to its indexes' colours.
void expect_runs(const std::vector<RunsCase>& cases) {
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<Pixel>> expected;
        for (const auto& row : c.expected) {
            expected.emplace_back();
            for (int i : row) expected.back().push_back(i < 0 ? 0 : indexed(i));
        }
        EXPECT_TRUE(decodes_to(file_of(c.bmp), expected, c.name));
    }
}

TEST(BmpRuns, DecodeEveryEscape) {
    expect_runs({
        // Runs, an absolute run of odd length with its padding, end of line,
        // and an end of picture that leaves the rest black.
        {"RLE8 runs, absolute run, early end",
         runs(kRle8, 4, 3, {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 0, 0, 0, 2, 2, 0, 1}),
         {{2, 2, -1, -1}, {2, 3, 1, 0}, {1, 1, 1, 1}}},
        // A delta skips right and up, leaving black behind; an end of line
        // leaves the rest of its row black.
        {"RLE8 delta and short rows",
         runs(kRle8, 5, 4, {1, 1, 0, 2, 2, 1, 2, 2, 0, 0, 5, 3, 0, 0, 1, 4, 0, 0}),
         {{4, -1, -1, -1, -1}, {3, 3, 3, 3, 3}, {-1, -1, -1, 2, 2}, {1, -1, -1, -1, -1}}},
        // Indexes past the 16 colours are black.
        {"RLE8 indexes past the palette", runs(kRle8, 4, 1, {1, 200, 0, 3, 5, 17, 6, 0, 0, 0, 0, 1}), {{-1, 5, -1, 6}}},
        // The last row written to its end covers the picture without an end
        // of picture.
        {"RLE8 without an end of picture", runs(kRle8, 2, 2, {2, 7, 0, 0, 2, 8}), {{8, 8}, {7, 7}}},
        {"RLE8 ending at the end of the last line", runs(kRle8, 2, 2, {2, 7, 0, 0, 2, 8, 0, 0}), {{8, 8}, {7, 7}}},
        // Two indexes alternate in a run; absolute runs of 5 nibbles take
        // three bytes and a padding byte, of 3 nibbles two bytes.
        {"RLE4 runs and absolute runs",
         runs(kRle4, 5, 3, {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 3, 0x9A, 0xB0, 0, 1}),
         {{9, 10, 11, -1, -1}, {3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}}},
        {"RLE4 delta", runs(kRle4, 6, 2, {0, 3, 0x9A, 0xB0, 0, 2, 2, 1, 1, 0xF0, 0, 1}),
         {{-1, -1, -1, -1, -1, 15}, {9, 10, 11, -1, -1, -1}}},
        {"RLE4 run of one and of odd length", runs(kRle4, 4, 1, {1, 0xDE, 3, 0xCB}), {{13, 12, 11, 12}}},
        {"RLE8 after an OS/2 2.x header", [] {
             Bmp b = runs(kRle8, 3, 2, {3, 4, 0, 0, 0, 3, 5, 6, 7, 0, 0, 1});
             b.header_bytes = 64;
             return b;
         }(), {{5, 6, 7}, {4, 4, 4}}},
    });
}

// A run, an absolute run or a delta that reaches past the end of its row
// draws up to the row's end, and nothing past the top of the picture is drawn:
// writers that code whole padded rows end each row of a width that is not a
// multiple of 4 with a run into the padding.
TEST(BmpRuns, ClipAtTheRowEndAndAtTheTop) {
    expect_runs({
        // As such writers code a 3-wide picture: each row padded to 4.
        {"RLE8 rows coded padded", runs(kRle8, 3, 2, {4, 5, 0, 0, 4, 6, 0, 0, 0, 1}), {{6, 6, 6}, {5, 5, 5}}},
        {"RLE8 rows coded padded, absolute", runs(kRle8, 3, 2, {0, 4, 1, 2, 3, 0, 0, 0, 0, 4, 4, 5, 6, 0, 0, 0, 0, 1}),
         {{4, 5, 6}, {1, 2, 3}}},
        {"RLE4 rows coded padded", runs(kRle4, 5, 2, {8, 0x12, 0, 0, 0, 8, 0x34, 0x56, 0x70, 0x00, 0, 0, 0, 1}),
         {{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}}},
        // What is clipped does not reach the next row; the stream goes on in
        // step after an absolute run, its padding included.
        {"RLE8 run past the row end", runs(kRle8, 4, 2, {6, 1, 0, 0, 0, 2, 2, 0, 1, 3, 0, 1}),
         {{-1, -1, 3, -1}, {1, 1, 1, 1}}},
        {"RLE8 runs past the row end together", runs(kRle8, 4, 2, {3, 1, 2, 2, 0, 0, 1, 3, 0, 1}),
         {{3, -1, -1, -1}, {1, 1, 1, 2}}},
        {"RLE8 absolute run past the row end", runs(kRle8, 4, 2, {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 2, 7, 0, 1}),
         {{7, 7, -1, -1}, {1, 2, 3, 4}}},
        {"RLE4 run past the row end", runs(kRle4, 5, 1, {7, 0x12, 0, 1}), {{1, 2, 1, 2, 1}}},
        {"RLE4 absolute run past the row end", runs(kRle4, 5, 2, {0, 7, 0x12, 0x34, 0x56, 0x70, 0, 0, 2, 0x88, 0, 1}),
         {{8, 8, -1, -1, -1}, {1, 2, 3, 4, 5}}},
        {"RLE8 delta past the right edge", runs(kRle8, 4, 2, {1, 1, 0, 2, 5, 0, 2, 2, 0, 0, 1, 3, 0, 1}),
         {{3, -1, -1, -1}, {1, -1, -1, -1}}},
        {"RLE8 delta to the right edge, then a run", runs(kRle8, 4, 2, {0, 2, 4, 1, 1, 1, 0, 1}),
         {{-1, -1, -1, -1}, {-1, -1, -1, -1}}},
        {"RLE8 delta past the top", runs(kRle8, 4, 2, {1, 1, 0, 2, 0, 2, 4, 2, 0, 1}),
         {{-1, -1, -1, -1}, {1, -1, -1, -1}}},
        {"RLE8 pixels above the last row", runs(kRle8, 2, 2, {2, 1, 0, 0, 2, 2, 0, 0, 1, 3, 0, 1}), {{2, 2}, {1, 1}}},
        {"RLE8 ends of line past the top", runs(kRle8, 2, 2, {1, 4, 0, 0, 0, 0, 0, 0, 2, 5, 0, 1}),
         {{-1, -1}, {4, -1}}},
        // A clipped run that ends the last row covers the picture.
        {"RLE8 without an end of picture, last run clipped", runs(kRle8, 3, 2, {4, 5, 0, 0, 4, 6}),
         {{6, 6, 6}, {5, 5, 5}}},
    });
}

// --- Damaged files -------------------------------------------------------------

Bmp sized(Bmp b, std::int32_t width, std::int32_t height, const Rows& stored) {
    b.width = width;
    b.height = height;
    b.pixels = pack(b.bits, stored, height < 0);
    return b;
}
Bmp plain24() { return sized(header(24), 3, 2, {{1, 2, 3}, {4, 5, 6}}); }
Bmp paletted8() { return sized(header(8, 40, kRgb, {}, palette_of(4), 4), 3, 2, {{0, 1, 2}, {3, 2, 1}}); }
Bmp fields16() { return sized(header(16, 40, kBitFields, {0xF800, 0x07E0, 0x001F}), 3, 2, {{1, 2, 3}, {4, 5, 6}}); }
Bmp core8() { return sized(header(8, 12, kRgb, {}, palette_of(3)), 3, 2, {{0, 1, 2}, {2, 1, 0}}); }

template <class Change>
Bytes changed(Bmp b, Change change) {
    change(b);
    return file_of(b);
}

// The file of `b` with one field set to `value`.
template <class T>
Bytes with(Bmp b, T Bmp::*field, std::type_identity_t<T> value) {
    b.*field = std::move(value);
    return file_of(b);
}

struct DamagedCase {
    const char* name;
    Bytes file;
};

std::vector<DamagedCase> damaged_cases() {
    auto dims = [](std::int32_t w, std::int32_t h) {
        return changed(plain24(), [=](Bmp& b) {
            b.width = w;
            b.height = h;
        });
    };
    auto bits = [](const Bmp& base, std::uint16_t n) { return with(base, &Bmp::bits, n); };
    auto compression = [](const Bmp& base, std::uint32_t c) { return with(base, &Bmp::compression, c); };
    auto header_bytes = [](std::uint32_t n) { return with(plain24(), &Bmp::header_bytes, n); };
    auto offset = [](const Bmp& base, std::uint32_t at) { return with(base, &Bmp::pixel_offset, at); };
    auto colours = [](const Bmp& base, std::uint32_t n) { return with(base, &Bmp::colours_used, n); };
    auto masks = [](std::vector<std::uint32_t> m) { return with(fields16(), &Bmp::masks, std::move(m)); };
    auto rle8 = [](std::int32_t w, std::int32_t h, Bytes s) { return file_of(runs(kRle8, w, h, std::move(s))); };
    auto rle4 = [](std::int32_t w, std::int32_t h, Bytes s) { return file_of(runs(kRle4, w, h, std::move(s))); };
    const std::size_t after_palette8 = 14 + 40 + 4 * 4;

    return {
        {"width 0", dims(0, 2)},
        {"height 0", dims(3, 0)},
        {"negative width", dims(-3, 2)},
        {"width 2^31-1", dims(INT_MAX, 2)},
        {"height 2^31-1", dims(3, INT_MAX)},
        {"height -2^31", dims(3, INT_MIN)},
        {"width -2^31", dims(INT_MIN, 2)},
        {"16385 wide with all its bytes", changed(header(24), [](Bmp& b) {
             b.width = 16385, b.height = 1, b.pixels.assign((16385 * 3 + 3) / 4 * 4, 0);
         })},
        {"100000 x 100000", dims(100000, 100000)},
        // Within the size bounds: only the missing bytes give these away.
        {"16384 x 4096 promising more than the file", dims(16384, 4096)},
        {"4096 x 4096 top-down promising more than the file", dims(4096, -4096)},
        {"3 x 3 with bytes for 3 x 2", dims(3, 3)},
        {"OS/2 65535 x 65535", changed(core8(), [](Bmp& b) { b.width = 65535, b.height = 65535; })},

        {"0 bits", bits(plain24(), 0)},
        {"2 bits", bits(paletted8(), 2)},
        {"7 bits", bits(paletted8(), 7)},
        {"64 bits", bits(plain24(), 64)},
        {"RLE8 of 4 bits", bits(runs(kRle8, 2, 1, {2, 1, 0, 1}), 4)},
        {"RLE4 of 8 bits", bits(runs(kRle4, 2, 1, {2, 1, 0, 1}), 8)},
        {"bit fields of 24 bits", bits(fields16(), 24)},
        {"bit fields of 8 bits", bits(fields16(), 8)},
        {"OS/2 16 bits", bits(core8(), 16)},
        {"OS/2 32 bits", bits(core8(), 32)},

        {"JPEG inside", compression(plain24(), 4)},
        {"PNG inside", compression(plain24(), 5)},
        {"compression 7", compression(plain24(), 7)},
        {"compression 2^32-1", compression(plain24(), 0xFFFFFFFF)},
        {"RLE top-down", changed(runs(kRle8, 2, 1, {2, 1, 0, 1}), [](Bmp& b) { b.height = -1; })},

        {"header of 0 bytes", header_bytes(0)},
        {"header of 20 bytes", header_bytes(20)},
        {"header of 41 bytes", header_bytes(41)},
        {"header of 60 bytes", header_bytes(60)},
        {"header of 65 bytes", header_bytes(65)},
        // OS/2 2.x's own codings, which no other reader takes either: 1-bit
        // Huffman (the number bit fields have after other headers) and 24-bit
        // runs.
        {"OS/2 2.x Huffman",
         file_of(sized(header(1, 64, kBitFields, {}, {0, 0xFFFFFF}), 8, 1, {{1, 0, 1, 0, 1, 0, 1, 0}}))},
        {"OS/2 2.x bit fields", file_of(sized(header(16, 64, kBitFields, {0xF800, 0x07E0, 0x001F}), 2, 1, {{1, 2}}))},
        {"OS/2 2.x 24-bit runs", changed(plain24(), [](Bmp& b) { b.header_bytes = 64, b.compression = 4; })},
        {"OS/2 2.x 16 bits", changed(plain24(), [](Bmp& b) { b.header_bytes = 64, b.bits = 16; })},
        {"OS/2 2.x short 32 bits", changed(plain24(), [](Bmp& b) { b.header_bytes = 16, b.bits = 32; })},
        {"header of 2^32-1 bytes", header_bytes(0xFFFFFFFF)},

        {"pixel offset past the end", offset(plain24(), 1000)},
        {"pixel offset 2^32-1", offset(plain24(), 0xFFFFFFFF)},
        {"pixel offset 0", offset(plain24(), 0)},
        {"pixel offset inside the info header", offset(plain24(), 20)},
        {"pixel offset inside the masks", offset(fields16(), 14 + 40 + 4)},
        {"pixel offset inside the counted palette", offset(paletted8(), after_palette8 - 4)},
        {"RLE pixel offset at the end", changed(runs(kRle8, 2, 1, {2, 1, 0, 1}), [](Bmp& b) {
             b.pixel_offset = 14 + 40 + 16 * 4 + 4;
         })},

        {"257 colours for 8 bits", colours(paletted8(), 257)},
        {"2^32-1 colours", colours(paletted8(), 0xFFFFFFFF)},
        {"17 colours for 4 bits", colours(sized(header(4, 40, kRgb, {}, palette_of(17)), 2, 1, {{0, 1}}), 17)},
        {"colours running past the pixel offset", colours(paletted8(), 200)},
        {"a palette with no space", changed(paletted8(), [](Bmp& b) { b.palette.clear(), b.colours_used = 0; })},

        {"mask of two runs", masks({0x0F0F, 0x00F0, 0})},
        {"16-bit mask above 16 bits", masks({0x1F0000, 0x07E0, 0x001F})},
        {"32-bit mask of two runs",
         file_of(sized(header(32, 40, kBitFields, {0xFF0000, 0xFF00, 0x80000001}), 2, 1, {{1, 2}}))},

        {"RLE8 stream ending before the picture is covered", rle8(4, 2, {4, 1, 0, 0})},
        {"RLE8 stream ending inside a delta", rle8(4, 2, {0, 2, 1})},
        {"RLE8 stream ending inside an absolute run", rle8(4, 2, {0, 4, 1, 2})},
        {"RLE8 absolute run missing its padding", rle8(4, 2, {0, 3, 1, 2, 3})},
        {"RLE8 stream of one byte", rle8(4, 2, {4})},
        // Runs clipped at the row's end still have to reach the picture's end,
        // and an escape cut short is cut short even where its pixels would
        // have been clipped.
        {"RLE8 clipped run, stream ending short of the picture", rle8(4, 2, {6, 1})},
        {"RLE8 clipped absolute run missing its padding", rle8(4, 1, {0, 5, 1, 2, 3, 4, 5})},
        {"RLE4 absolute run missing its padding", rle4(5, 2, {0, 5, 0x12, 0x34, 0x50})},
    };
}

TEST(BmpDamaged, DecodeNothing) {
    for (const DamagedCase& c : damaged_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode(c.file).has_value());
    }
}

// Small sound files of every kind; each uses all of its bytes.
std::vector<DamagedCase> sound_files() {
    Bmp v5 = header(32, 124, kBitFields, {0xFF0000, 0xFF00, 0xFF});
    return {
        {"1-bit", file_of(sized(header(1, 40, kRgb, {}, {0, 0xFFFFFF}), 10, 2,
                                 {{1, 0, 1, 1, 0, 0, 0, 1, 1, 0}, {0, 1, 1, 1, 0, 1, 0, 0, 1, 1}}))},
        {"4-bit", file_of(sized(header(4, 40, kRgb, {}, palette_of(16)), 5, 2, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}))},
        {"8-bit", file_of(paletted8())},
        {"OS/2 8-bit", file_of(core8())},
        {"16-bit bit fields", file_of(fields16())},
        {"24-bit top-down", file_of(sized(header(24), 3, -2, {{1, 2, 3}, {4, 5, 6}}))},
        {"32-bit V5", file_of(sized(v5, 2, 2, {{1, 2}, {3, 4}}))},
        // An end of picture before the last pixel, so that no cut covers the picture.
        {"RLE8", file_of(runs(kRle8, 4, 3, {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 0, 0, 0, 2, 1, 1, 2, 0, 1}))},
        {"RLE4", file_of(runs(kRle4, 5, 2, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}))},
        {"OS/2 2.x short 8-bit", file_of(sized(header(8, 16, kRgb, {}, palette_of(3)), 3, 2, {{0, 1, 2}, {2, 1, 0}}))},
        // Rows coded padded, their runs clipped.
        {"OS/2 2.x RLE8", [] {
             Bmp b = runs(kRle8, 3, 3, {4, 1, 0, 0, 4, 2, 0, 0, 2, 3, 0, 1});
             b.header_bytes = 64;
             return file_of(b);
         }()},
    };
}

TEST(BmpDamaged, EveryCutDecodesNothing) {
    for (const DamagedCase& c : sound_files()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(decode(c.file).has_value());
        for (std::size_t n = 0; n < c.file.size(); ++n) {
            const Bytes cut(c.file.begin(), c.file.begin() + std::ptrdiff_t(n));
            EXPECT_FALSE(decode(cut).has_value()) << "cut to " << n << " of " << c.file.size() << " bytes";
        }
    }
}

TEST(BmpDamaged, ChangedBytesNeverGiveAPictureOutOfBounds) {
    // Bytes of the sound files changed at random (the same every run), most
    // often in the headers, to values that matter most for sizes. Whatever
    // decodes must be a whole picture within the bounds; the rest decodes to
    // nothing, without reading or writing out of bounds (the sanitizer build
    // checks that).
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return std::uint32_t(state >> 33);
    };
    const std::uint8_t telling[] = {0x00, 0x01, 0x02, 0x03, 0x7F, 0x80, 0xFE, 0xFF};
    for (const DamagedCase& c : sound_files()) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2000; ++round) {
            Bytes file = c.file;
            const int changes = 1 + int(next() % 4);
            for (int k = 0; k < changes; ++k) {
                const std::size_t span = next() % 2 ? std::min<std::size_t>(file.size(), 70) : file.size();
                const std::size_t at = next() % span;
                file[at] = next() % 2 ? telling[next() % 8] : std::uint8_t(next());
            }
            const auto decoded = decode(file);
            if (!decoded) continue;
            ASSERT_TRUE(picture::within_bounds(decoded->width, decoded->height));
            ASSERT_EQ(decoded->pixels.size(), std::size_t(decoded->width) * std::size_t(decoded->height));
            for (Pixel p : decoded->pixels) ASSERT_EQ(p & 0xFF000000u, 0u);
        }
    }
}

// --- Files of every depth, read and drawn as readimagefile does --------------

using picture_support::decode_file;
using picture_support::distinct_colours;
using picture_support::expect_each_draws_nothing;
using picture_support::FailureCase;
using picture_support::first_bytes;
using picture_support::palette_colours;
using picture_support::small_bmp;
using support::Image;
using support::TempDir;

struct BmpCase {
    const char* name;
    Image image;
    int bits;
};

Image two_colours(int w, int h, Pixel dark, Pixel light) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = (x * 7 + y * 3) % 5 < 2 ? dark : light;
    return im;
}

// Every pixel of its own colour, whatever the size.
Image positions(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = support::rgb(x % 256, y % 256, x / 256 * 16 + y / 256);
    return im;
}

TEST(Bmp, DecodesEveryDepthExactly) {
    // Odd widths make every row padded, and a 1-bit row of 41 or 33 pixels
    // spans a partial byte and more than one 32-bit word. Rows of more than a
    // megabyte are read in more than one band, the last one partly full.
    const BmpCase cases[] = {
        {"24-bit 701x600, rows of 1.26 MB", positions(701, 600), 24},
        {"1-bit mask 41x35", two_colours(41, 35, 0x000000, 0xFFFFFF), 1},
        {"1-bit two colours 33x7", two_colours(33, 7, 0x123456, 0xFEDCBA), 1},
        {"1-bit 159x54 car mask", support::fixture_mask(), 1},
        {"8-bit palette 41x35", palette_colours(41, 35, 200), 8},
        {"8-bit full palette 37x29", palette_colours(37, 29, 256), 8},
        {"24-bit 41x35", distinct_colours(41, 35), 24},
        {"24-bit 1x1", distinct_colours(1, 1), 24},
        {"24-bit 159x54 car", support::fixture_car(), 24},
        {"32-bit 41x35", distinct_colours(41, 35), 32},
        {"32-bit 3x2", distinct_colours(3, 2), 32},
    };
    TempDir dir;
    for (const BmpCase& c : cases) {
        for (bool top_down : {false, true}) {
            const std::string name = std::string(c.name) + (top_down ? " top-down" : " bottom-up");
            SCOPED_TRACE(name);
            const std::string path = dir.write("picture.bmp", pictures::encode_bmp(c.image, {c.bits, top_down}));
            const auto decoded = decode_file(path);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_TRUE(support::same_pixels(c.image, image_of(*decoded), "bmp " + name));
        }
    }
}

TEST(Bmp, SideLimitIsInclusive) {
    // 16384 pixels on a side is the largest decoded; a BMP cannot be reduced
    // while decoding, so 16385 is refused whatever the target.
    TempDir dir;
    const Image widest(16384, 1, 0x336699);
    const auto ok = decode_file(dir.write("widest.bmp", pictures::encode_bmp(widest)));
    ASSERT_TRUE(ok.has_value());
    EXPECT_TRUE(support::same_pixels(widest, image_of(*ok), "bmp 16384 wide"));

    const std::string too_wide = dir.write("too_wide.bmp", pictures::encode_bmp(Image(16385, 1, 0x336699)));
    EXPECT_FALSE(decode_file(too_wide).has_value());
    EXPECT_FALSE(decode_file(too_wide, 100, 1).has_value());
    const std::string too_tall = dir.write("too_tall.bmp", pictures::encode_bmp(Image(1, 16385, 0x336699)));
    EXPECT_FALSE(decode_file(too_tall).has_value());
}

// A BMP of a few pixels whose header claims other dimensions.
Bytes bmp_claiming(std::int32_t width, std::int32_t height) {
    auto bytes = small_bmp();
    for (int k = 0; k < 4; ++k) {
        bytes[std::size_t(18 + k)] = std::uint8_t(std::uint32_t(width) >> (8 * k));
        bytes[std::size_t(22 + k)] = std::uint8_t(std::uint32_t(height) >> (8 * k));
    }
    return bytes;
}

TEST(BmpDamaged, FilesDrawNothingAndLeaveThePageAlone) {
    const std::size_t bmp_size = small_bmp().size();
    const FailureCase cases[] = {
        {"BMP with its first byte changed",
         [](const TempDir& d) {
             auto b = small_bmp();
             b[0] = 'b';
             return d.write("x.bmp", b);
         }},
        {"BMP of the signature alone", [](const TempDir& d) { return d.write("x.bmp", {'B', 'M'}); }},
        {"BMP cut after the file header", [](const TempDir& d) { return d.write("x.bmp", first_bytes(small_bmp(), 14)); }},
        {"BMP cut in the info header", [](const TempDir& d) { return d.write("x.bmp", first_bytes(small_bmp(), 30)); }},
        {"BMP cut one byte short of its header",
         [](const TempDir& d) { return d.write("x.bmp", first_bytes(small_bmp(), 53)); }},
        {"BMP cut in its palette",
         [](const TempDir& d) { return d.write("x.bmp", first_bytes(small_bmp(8), 54 + 4 * 100)); }},
        {"BMP with no pixel data", [](const TempDir& d) { return d.write("x.bmp", first_bytes(small_bmp(), 54)); }},
        {"BMP one row short",
         [bmp_size](const TempDir& d) { return d.write("x.bmp", first_bytes(small_bmp(), bmp_size - 28)); }},
        {"BMP one byte short",
         [bmp_size](const TempDir& d) { return d.write("x.bmp", first_bytes(small_bmp(), bmp_size - 1)); }},
        {"BMP claiming 100000 x 100000", [](const TempDir& d) { return d.write("x.bmp", bmp_claiming(100000, 100000)); }},
        {"BMP claiming 2^31-1 columns", [](const TempDir& d) { return d.write("x.bmp", bmp_claiming(INT_MAX, 7)); }},
        {"BMP claiming 2^31-1 rows", [](const TempDir& d) { return d.write("x.bmp", bmp_claiming(9, INT_MAX)); }},
        {"BMP claiming -2^31 rows (top-down)", [](const TempDir& d) { return d.write("x.bmp", bmp_claiming(9, INT_MIN)); }},
        {"BMP claiming a negative width", [](const TempDir& d) { return d.write("x.bmp", bmp_claiming(-9, 7)); }},
        {"BMP claiming zero rows", [](const TempDir& d) { return d.write("x.bmp", bmp_claiming(9, 0)); }},
        // Within the size limits, so only the missing rows give it away.
        {"BMP claiming 16384 x 4096", [](const TempDir& d) { return d.write("x.bmp", bmp_claiming(16384, 4096)); }},
        {"BMP claiming 4096 x 4096 top-down",
         [](const TempDir& d) { return d.write("x.bmp", bmp_claiming(4096, -4096)); }},
        {"BMP claiming 100000 rows top-down",
         [](const TempDir& d) { return d.write("x.bmp", bmp_claiming(9, -100000)); }},
    };
    expect_each_draws_nothing(cases);
}

}  // namespace
