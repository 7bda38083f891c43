// JPEG: every layout a camera or an editor writes, decoded exactly as libjpeg
// decodes it (checked against libjpeg called here directly), printing inks
// turned into colours, damaged files refused, and the same pixels whether a
// JPEG is decoded in memory or streamed from its file into a rectangle.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kit_limits.h"
#include "picture/picture.h"
#include "picture_support.h"
#include "support.h"

namespace {

using namespace picture_support;
using pictures::JpegOptions;

int channel(Pixel p, int shift) { return int(p >> shift & 0xFF); }

// The picture libjpeg itself decodes from the bytes at scale m/8, with its
// default settings, as RGB.
Image reference_decode(const std::vector<std::uint8_t>& bytes, unsigned m) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = m;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    Image out(int(cinfo.output_width), int(cinfo.output_height));
    std::vector<std::uint8_t> row(std::size_t(cinfo.output_width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < out.width; ++x)
            out.at(x, y) = rgb(row[std::size_t(x) * 3], row[std::size_t(x) * 3 + 1], row[std::size_t(x) * 3 + 2]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

std::optional<picture::Picture> decode(const std::vector<std::uint8_t>& bytes, std::int64_t w = 0,
                                       std::int64_t h = 0) {
    return picture::decode(bytes, picture::DecodeOptions{w, h, {}});
}

TEST(JpegLayouts, DecodeExactlyAsLibjpegAtEveryScale) {
    // 203 × 141 is no whole number of MCUs either way. The targets pick the
    // scales 8/8, 4/8, 3/8 and 1/8.
    struct Target {
        std::int64_t width, height;
        unsigned eighths;
    };
    const Target targets[] = {{0, 0, 8}, {100, 70, 4}, {70, 50, 3}, {1, 1, 1}, {203, 141, 8}};
    const Image source = photo(203, 141);
    for (const JpegLayout& layout : kJpegLayouts) {
        const auto bytes = pictures::encode_jpeg(source, layout.options);
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(layout.name) + " at " + std::to_string(t.eighths) + "/8");
            const auto decoded = decode(bytes, t.width, t.height);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_TRUE(support::same_pixels(reference_decode(bytes, t.eighths), image_of(*decoded),
                                             std::string("jpeg ") + layout.name));
        }
    }
}

TEST(JpegLayouts, StreamedFromTheFileDrawsWhatTheDecodedPictureDraws) {
    // draw_file reads a JPEG a little at a time and resamples rows as they
    // come; it must give the page that decoding in memory and drawing gives,
    // shrinking (averaged), growing (nearest) and clipped.
    TempDir dir;
    const Image source = photo(203, 141);
    const Rect rects[] = {{0, 0, 56, 40}, {-30, -9, 140, 80}, {3, 2, 260, 190}, {0, 0, 202, 140}};
    for (const JpegLayout& layout : kJpegLayouts) {
        const auto bytes = pictures::encode_jpeg(source, layout.options);
        const std::string path = dir.write("photo.jpg", bytes);
        for (const Rect& r : rects) {
            SCOPED_TRACE(std::string(layout.name) + " into " + std::to_string(r.right) + "," + std::to_string(r.bottom));
            const auto s = graphics::raster::normalise(r);
            const auto decoded = decode(bytes, s.width, s.height);
            ASSERT_TRUE(decoded.has_value());
            Page expected(120, 90), actual(120, 90);
            expected.fill(0x123456);
            actual.fill(0x123456);
            picture::draw(expected, r, *decoded);
            ASSERT_TRUE(picture::draw_file(actual, path.c_str(), r, {}));
            EXPECT_TRUE(support::same_pixels(page_image(expected), page_image(actual), "jpeg streamed"));
        }
    }
}

TEST(JpegInks, CmykAndYcckBecomeTheColoursTheyPrint) {
    // Flat blocks, each printed by inks that leave (r, g, b) × shade / 255 of
    // the light, the values stored inverted as Adobe's applications store
    // them, with or without Adobe's marker: other readers (ImageMagick,
    // Pillow) read a file without it so too, and reading it the other way
    // would show complements.
    const Pixel* const blocks = kQuadrant;
    const Image source = quadrants(64, 64);
    TempDir dir;
    for (const JpegLayout& c : kJpegInks) {
        SCOPED_TRACE(c.name);
        const auto bytes = pictures::encode_jpeg(source, c.options);
        const auto decoded = decode(bytes);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->width, 64);
        ASSERT_EQ(decoded->height, 64);
        for (int q = 0; q < 4; ++q) {
            const Pixel got = decoded->pixels[std::size_t((q / 2 ? 48 : 16) * 64 + (q % 2 ? 48 : 16))];
            EXPECT_EQ(got >> 24, 0u);
            for (int shift : {16, 8, 0}) {
                const int want = (channel(blocks[q], shift) * c.options.shade + 127) / 255;
                EXPECT_NEAR(channel(got, shift), want, 4) << "block " << q << " shift " << shift;
            }
        }
        // Reduced while decoding and streamed, the inks come out the same.
        const std::string path = dir.write("inks.jpg", bytes);
        Page expected(16, 16), actual(16, 16);
        picture::draw(expected, {0, 0, 15, 15}, *decode(bytes, 16, 16));
        ASSERT_TRUE(picture::draw_file(actual, path.c_str(), {0, 0, 15, 15}, {}));
        EXPECT_TRUE(support::same_pixels(page_image(expected), page_image(actual), std::string("inks ") + c.name));
    }
}

// A 50-megapixel photo, 8660 × 5774 with colour at full resolution, drawn
// from its file into 401 × 401. Baseline, it is decoded a few rows at a time
// in little memory, in every build. Progressive, it is held whole while it
// decodes, about 300 MB of coefficients: the most the decoder's memory is
// sized for where addresses are wide, and past what a 32-bit build allows,
// which refuses it as it refuses any picture that does not decode.
TEST(JpegLayouts, FiftyMegapixelPhotoWithFullColour) {
    TempDir dir;
    struct Case {
        const char* name;
        bool progressive;
        bool draws;
    };
    const Case cases[] = {{"baseline", false, true}, {"progressive", true, graphics::limits::kWideAddresses}};
    std::vector<std::string> paths;
    {
        const Image source = quadrants(8660, 5774);
        for (const Case& c : cases)
            paths.push_back(dir.write(std::string(c.name) + ".jpg",
                                      pictures::encode_jpeg(source, {.progressive = c.progressive,
                                                                     .luma_across = 1,
                                                                     .luma_down = 1})));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        Page page(401, 401);
        page.fill(0x123456);
        ASSERT_EQ(bool(picture::draw_file(page, paths[i].c_str(), {0, 0, 400, 400}, {})), c.draws);
        for (int q = 0; q < 4; ++q) {
            const Pixel got = page.row(q / 2 ? 300 : 100)[q % 2 ? 300 : 100];
            const Pixel want = c.draws ? kQuadrant[q] : 0x123456;
            for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(got, shift), channel(want, shift), 4) << q;
        }
    }
}

// --- Damaged files -------------------------------------------------------------

std::size_t find_marker(const std::vector<std::uint8_t>& b, std::uint8_t code, std::size_t from = 2) {
    for (std::size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code) return i;
    return std::string::npos;
}

TEST(JpegDamage, EveryCutDrawsNothing) {
    // Cut anywhere, down to a missing last byte of the end marker.
    const JpegOptions layouts[] = {{}, {.progressive = true}, {.restart_interval = 2}};
    TempDir dir;
    for (const JpegOptions& options : layouts) {
        const auto whole = pictures::encode_jpeg(photo(24, 17), options);
        const std::string path = dir.file("cut.jpg");
        for (std::size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE("cut to " + std::to_string(n) + " of " + std::to_string(whole.size()));
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
            ASSERT_FALSE(decode(cut).has_value());
            dir.write("cut.jpg", cut);
            Page page(8, 8);
            page.fill(0x010203);
            ASSERT_FALSE(picture::draw_file(page, path.c_str(), {0, 0, 7, 7}, {}));
            ASSERT_EQ(page.generation(), 1u);
        }
    }
}

TEST(JpegDamage, CorruptDataDrawsNothingButStrayBytesBeforeAMarkerAreSkipped) {
    const auto whole = pictures::encode_jpeg(photo(64, 48), {.restart_interval = 1});
    const std::size_t scan = find_marker(whole, 0xDA);
    const std::size_t restart = find_marker(whole, 0xD0, scan);
    const std::size_t end = find_marker(whole, 0xD9, scan);
    ASSERT_NE(restart, std::string::npos);
    ASSERT_EQ(end, whole.size() - 2);

    auto stray = whole;  // bytes between the last scan and the end marker
    stray.insert(stray.begin() + std::ptrdiff_t(end), {0x00, 0x11, 0x22});
    const auto clean = decode(whole), skipped = decode(stray);
    ASSERT_TRUE(clean.has_value());
    ASSERT_TRUE(skipped.has_value());
    EXPECT_TRUE(support::same_pixels(image_of(*clean), image_of(*skipped), "jpeg with stray bytes"));

    struct Damage {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto early_end = whole;  // an end marker halfway through the scan
    early_end[(scan + end) / 2] = 0xFF;
    early_end[(scan + end) / 2 + 1] = 0xD9;
    auto wrong_restart = whole;  // the first restart marker numbered 3, not 0
    wrong_restart[restart + 1] = 0xD3;
    auto no_restarts = whole;  // every restart marker turned into padding
    for (std::size_t i = scan; i + 1 < end; ++i)
        if (no_restarts[i] == 0xFF && no_restarts[i + 1] >= 0xD0 && no_restarts[i + 1] <= 0xD7) no_restarts[i + 1] = 0x00;
    auto bad_table = whole;  // a Huffman code table whose counts overflow
    const std::size_t dht = find_marker(whole, 0xC4);
    std::fill_n(bad_table.begin() + std::ptrdiff_t(dht + 5), 16, 0xFF);
    const Damage damages[] = {
        {"an end marker in the scan", early_end},
        {"restart markers out of order", wrong_restart},
        {"restart markers missing", no_restarts},
        {"a broken Huffman table", bad_table},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        EXPECT_FALSE(decode(d.bytes).has_value());
    }
}

TEST(JpegDamage, HugeClaimsAndEndlessScansAreRefused) {
    // A frame header may claim 65535 × 65535; baseline or progressive (whose
    // coefficients would need gigabytes), it is refused before any pixel.
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        auto bytes = pictures::encode_jpeg(photo(16, 16), {.progressive = progressive});
        const std::size_t frame = find_marker(bytes, progressive ? 0xC2 : 0xC0);
        ASSERT_NE(frame, std::string::npos);
        for (std::size_t k = 5; k < 9; ++k) bytes[frame + k] = 0xFF;
        EXPECT_FALSE(decode(bytes).has_value());
        EXPECT_FALSE(decode(bytes, 100, 100).has_value());
    }
    // One scan per coefficient and bit: from bit 2 that is 190 scans, which
    // decode; from bit 3 it is 253, past the limit of 200.
    Image grey = photo(40, 24);
    for (Pixel& p : grey.pixels) p = (p & 0xFF) * 0x010101u;
    const auto fewer = pictures::encode_jpeg(grey, {.grayscale = true, .coefficient_scans_from_bit = 2});
    const auto more = pictures::encode_jpeg(grey, {.grayscale = true, .coefficient_scans_from_bit = 3});
    const auto decoded = decode(fewer);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(support::same_pixels(reference_decode(fewer, 8), image_of(*decoded), "jpeg of 190 scans"));
    EXPECT_FALSE(decode(more).has_value());
}

// --- Decoding, reduction and drawing, read as readimagefile reads -----------

using picture_support::decode_file;
using picture_support::distinct_colours;
using picture_support::draw_file;
using picture_support::expect_draws_nothing;
using picture_support::expect_each_draws_nothing;
using picture_support::FailureCase;
using picture_support::first_bytes;
using picture_support::gradient;
using picture_support::max_channel_difference;
using picture_support::progress_calls;

int red(Pixel p) { return channel(p, 16); }
int green(Pixel p) { return channel(p, 8); }
int blue(Pixel p) { return channel(p, 0); }

struct JpegCase {
    const char* name;
    pictures::JpegOptions options;
    int width, height;
};

TEST(Jpeg, DecodesCloseToItsSource) {
    const JpegCase cases[] = {
        {"baseline 41x35", {95, false, false}, 41, 35},
        {"baseline 64x48", {95, false, false}, 64, 48},
        {"progressive 41x35", {95, false, true}, 41, 35},
        {"baseline at quality 80", {80, false, false}, 41, 35},
        {"grayscale 41x35", {95, true, false}, 41, 35},
        {"grayscale progressive 33x17", {95, true, true}, 33, 17},
    };
    TempDir dir;
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image source = gradient(c.width, c.height);
        if (c.options.grayscale)
            for (Pixel& p : source.pixels) p = Pixel(blue(p)) * 0x010101u;
        const auto decoded = decode_file(dir.write("picture.jpg", pictures::encode_jpeg(source, c.options)));
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->width, c.width);
        ASSERT_EQ(decoded->height, c.height);
        const Image got = image_of(*decoded);
        EXPECT_LE(max_channel_difference(source, got), c.options.quality >= 95 ? 8 : 16);
        for (Pixel p : got.pixels) {
            ASSERT_EQ(p & 0xFF000000u, 0u) << "the top byte must be clear";
            if (c.options.grayscale) {
                ASSERT_TRUE(red(p) == green(p) && green(p) == blue(p)) << std::hex << p;
            }
        }
    }
}

struct ReductionCase {
    const char* name;
    int width, height;
    std::int64_t target_width, target_height;
    int expected_width, expected_height;
};

TEST(Jpeg, ReducesToTheSmallestEighthThatCoversTheTarget) {
    const ReductionCase cases[] = {
        {"no target", 1600, 1200, 0, 0, 1600, 1200},
        {"exactly 2/8", 1600, 1200, 400, 300, 400, 300},
        {"one column more needs 3/8", 1600, 1200, 401, 300, 600, 450},
        {"one row more needs 3/8", 1600, 1200, 400, 301, 600, 450},
        {"tiny target: 1/8", 1600, 1200, 1, 1, 200, 150},
        {"exactly 1/8", 1600, 1200, 200, 150, 200, 150},
        {"exactly 7/8", 1600, 1200, 1400, 1, 1400, 1050},
        {"past 7/8 stays whole", 1600, 1200, 1401, 1, 1600, 1200},
        {"target the full size", 1600, 1200, 1600, 1200, 1600, 1200},
        {"target larger than the picture", 1600, 1200, 3000, 3000, 1600, 1200},
        {"only a width is no target", 1600, 1200, 400, 0, 1600, 1200},
        // Reduced sizes round up: 1001 / 8 covers 126 columns, 999 / 8 125 rows.
        {"odd size rounds up", 1001, 999, 126, 125, 126, 125},
        {"odd size, one more column", 1001, 999, 127, 125, 251, 250},
    };
    TempDir dir;
    std::string path;
    int made_width = 0, made_height = 0;
    for (const ReductionCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.width != made_width || c.height != made_height) {
            path = dir.write("large.jpg", pictures::encode_jpeg(quadrants(c.width, c.height)));
            made_width = c.width;
            made_height = c.height;
        }
        const auto decoded = decode_file(path, c.target_width, c.target_height);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, c.expected_width);
        EXPECT_EQ(decoded->height, c.expected_height);
        if (decoded->width != c.expected_width || decoded->height != c.expected_height) continue;
        // The reduced picture is the same picture, smaller.
        const Image got = image_of(*decoded);
        for (int q = 0; q < 4; ++q) {
            const int x = (q % 2 ? 3 : 1) * got.width / 4, y = (q / 2 ? 3 : 1) * got.height / 4;
            EXPECT_LE(max_channel_difference(Image(1, 1, kQuadrant[q]), Image(1, 1, got.at(x, y))), 8)
                << "quadrant " << q;
        }
    }
}

TEST(Jpeg, SizeLimitCountsAfterReduction) {
    // 16385 columns are too many to decode whole, but at 1/8 they are 2049.
    TempDir dir;
    const std::string path = dir.write("wide.jpg", pictures::encode_jpeg(quadrants(16385, 16)));
    EXPECT_FALSE(decode_file(path).has_value());
    const auto reduced = decode_file(path, 2049, 2);
    ASSERT_TRUE(reduced.has_value());
    EXPECT_EQ(reduced->width, 2049);
    EXPECT_EQ(reduced->height, 2);
}

TEST(Jpeg, LargeProgressiveDecodesAtItsReducedSize) {
    // A large photo with colour at a quarter of its resolution (4:2:0) drawn
    // into 1000 × 750 is decoded at 1/8, well within the limits on decoded
    // size. A progressive JPEG is held whole, as coefficients, while it
    // decodes, whatever the reduction, which the decoder's working memory must
    // allow: a 48-megapixel photo, 8000 × 6000, takes about 150 MB; in a
    // 32-bit build, whose libjpeg may take less, a 40-megapixel one, 7304 ×
    // 5478, takes about 120 MB.
    const bool wide = graphics::limits::kWideAddresses;
    const int width = wide ? 8000 : 7304, height = wide ? 6000 : 5478;
    TempDir dir;
    const std::string path =
        dir.write("progressive.jpg", pictures::encode_jpeg(quadrants(width, height), {95, false, true}));
    Page page(1000, 750);
    ASSERT_TRUE(draw_file(page, path, {0, 0, 999, 749}));
    for (int q = 0; q < 4; ++q) {
        const int x = (q % 2 ? 3 : 1) * 1000 / 4, y = (q / 2 ? 3 : 1) * 750 / 4;
        EXPECT_LE(max_channel_difference(Image(1, 1, kQuadrant[q]), Image(1, 1, page.row(y)[x])), 8) << q;
    }
}

TEST(Jpeg, DrawFileTargetsTheInclusiveSizeOfTheRectangle) {
    // 0, 0, 400, 300 is 401 × 301, which 2/8 of 1600 × 1200 does not cover:
    // the picture must be decoded at 3/8 and then stretched. Corners in either
    // order name the same target. The picture has detail at every pixel, so a
    // decode at another scale draws different pixels.
    TempDir dir;
    const auto bytes = pictures::encode_jpeg(distinct_colours(1600, 1200));
    const std::string path = dir.write("detail.jpg", bytes);
    struct Target {
        Rect rect;
        std::int64_t width, height;
    };
    const Target targets[] = {
        {{0, 0, 400, 300}, 401, 301},
        {{400, 300, 0, 0}, 401, 301},
        {{0, 0, 399, 299}, 400, 300},
        {{399, 0, 0, 299}, 400, 300},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(std::to_string(t.rect.left) + "," + std::to_string(t.rect.top) + "," +
                     std::to_string(t.rect.right) + "," + std::to_string(t.rect.bottom));
        const auto decoded = picture::decode(bytes, picture::DecodeOptions{t.width, t.height, {}});
        ASSERT_TRUE(decoded.has_value());
        Page expected(401, 301), actual(401, 301);
        picture::draw(expected, t.rect, *decoded);
        ASSERT_TRUE(draw_file(actual, path, t.rect));
        EXPECT_TRUE(support::same_pixels(page_image(expected), page_image(actual), "jpeg drawn at its target"));
    }
}

TEST(Jpeg, DrawFileReportsProgressDuringALargeDecode) {
    // The kit keeps the window repainted and collecting keys from this
    // callback, so a long decode must make it.
    TempDir dir;
    const std::string path = dir.write("huge.jpg", pictures::encode_jpeg(gradient(2000, 2000)));
    Page page(64, 48);
    const auto calls = progress_calls(page, path, {0, 0, 1999, 1999});
    ASSERT_TRUE(calls.has_value());
    EXPECT_GT(*calls, 0);
}

std::vector<std::uint8_t> small_jpeg() { return pictures::encode_jpeg(gradient(64, 48)); }

TEST(JpegDamage, CutOrBrokenHeadsDrawNothingAndLeaveThePageAlone) {
    const std::size_t sos = find_marker(small_jpeg(), 0xDA);
    ASSERT_NE(sos, std::string::npos);
    ASSERT_GT(sos, 100u) << "the fixture JPEG should carry its tables before the scan";
    const FailureCase cases[] = {
        {"JPEG with a broken start marker",
         [](const TempDir& d) {
             auto b = small_jpeg();
             b[2] = 0x00;
             return d.write("x.jpg", b);
         }},
        {"JPEG of the start marker alone", [](const TempDir& d) { return d.write("x.jpg", first_bytes(small_jpeg(), 3)); }},
        {"JPEG cut in its first segment",
         [](const TempDir& d) { return d.write("x.jpg", first_bytes(small_jpeg(), 10)); }},
        {"JPEG cut halfway to the scan",
         [sos](const TempDir& d) { return d.write("x.jpg", first_bytes(small_jpeg(), sos / 2)); }},
        {"JPEG cut just before the scan",
         [sos](const TempDir& d) { return d.write("x.jpg", first_bytes(small_jpeg(), sos)); }},
        {"JPEG cut in the scan header",
         [sos](const TempDir& d) { return d.write("x.jpg", first_bytes(small_jpeg(), sos + 4)); }},
    };
    expect_each_draws_nothing(cases);
}

TEST(JpegDamage, CutInItsScanDrawsNothing) {
    // libjpeg would make up the missing part of a picture cut in its scans;
    // such a picture is not drawn, down to a file missing only its end marker.
    TempDir dir;
    for (const JpegOptions& options : {JpegOptions{95, false, false}, {95, false, true}}) {
        const auto whole = pictures::encode_jpeg(gradient(64, 48), options);
        const std::size_t sos = find_marker(whole, 0xDA);
        for (std::size_t cut : {sos + 14, sos + 40, (sos + whole.size()) / 2, whole.size() - 2, whole.size() - 1}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + (options.progressive ? " progressive" : " baseline"));
            expect_draws_nothing(dir.write("cut.jpg", first_bytes(whole, cut)), "jpeg cut short");
        }
    }
}

}  // namespace
