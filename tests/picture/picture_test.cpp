// Pictures: BMP and JPEG files decoded by content, DCT reduction of large JPEGs,
// files that must draw nothing, and nearest-pixel stretching into a rectangle.
// Every file is made here with the fixture encoders, in a temporary folder.
#include "picture/picture.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace picture = graphics::picture;
using graphics::raster::Page;
using graphics::raster::Pixel;
using graphics::raster::Rect;
using support::Image;
using support::TempDir;

Pixel rgb(int r, int g, int b) { return Pixel(r) << 16 | Pixel(g) << 8 | Pixel(b); }
int red(Pixel p) { return int(p >> 16 & 0xFF); }
int green(Pixel p) { return int(p >> 8 & 0xFF); }
int blue(Pixel p) { return int(p & 0xFF); }

Image image_of(const picture::Picture& p) {
    Image image(p.width, p.height);
    image.pixels.assign(p.pixels.begin(), p.pixels.end());
    return image;
}

picture::Picture picture_of(const Image& image) {
    picture::Picture p;
    p.width = image.width;
    p.height = image.height;
    p.pixels.assign(image.pixels.begin(), image.pixels.end());
    return p;
}

Image page_image(const Page& page) {
    Image image(page.width(), page.height());
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) image.at(x, y) = page.row(y)[x];
    return image;
}

// A page whose every pixel is distinct and not black, so that anything drawn
// where it should not be, or not drawn where it should, shows.
void paint_background(Page& page) {
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) page.row_for_write(y)[x] = 0x100000u | Pixel(y) << 8 | Pixel(x);
    page.mark_changed();
}

// Colours that change at every pixel in both directions; up to 42 × 36 every
// pixel has its own colour, so exact decoders must return each one in place.
Image distinct_colours(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = rgb(x * 6 % 256, y * 7 % 256, (x * 31 + y * 17) % 256);
    return im;
}

// Smooth in every channel, which JPEG keeps close.
Image gradient(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.at(x, y) = rgb(40 + x * 170 / std::max(1, w - 1), 30 + y * 190 / std::max(1, h - 1),
                              200 - (x + y) * 150 / std::max(1, w + h - 2));
    return im;
}

// Four flat quadrants of clearly different colours: what survives any
// reduction, checked at the middle of each quadrant.
const Pixel kQuadrant[4] = {0xD02020, 0x20C040, 0x2040D0, 0xE0E0E0};
Image quadrants(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = kQuadrant[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
    return im;
}

int max_channel_difference(const Image& a, const Image& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const Pixel p = a.pixels[i], q = b.pixels[i];
        worst = std::max({worst, std::abs(red(p) - red(q)), std::abs(green(p) - green(q)), std::abs(blue(p) - blue(q))});
    }
    return worst;
}

std::optional<picture::Picture> decode_file(const std::string& path, std::int64_t target_width = 0,
                                            std::int64_t target_height = 0) {
    const auto bytes = picture::read_file(path.c_str());
    if (!bytes) return std::nullopt;
    return picture::decode(*bytes, picture::DecodeOptions{target_width, target_height, {}});
}

bool draw_file(Page& page, const std::string& path, const Rect& rect) {
    return bool(picture::draw_file(page, path.c_str(), rect, {}));
}

// --- BMP ---------------------------------------------------------------------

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

Image palette_colours(int w, int h, int count) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = (x * 13 + y * 7) % count;
            im.at(x, y) = rgb(i, 255 - i, (i * 37) % 256);
        }
    return im;
}

TEST(Bmp, DecodesEveryDepthExactly) {
    // Odd widths make every row padded, and a 1-bit row of 41 or 33 pixels
    // spans a partial byte and more than one 32-bit word.
    const BmpCase cases[] = {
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

// --- JPEG --------------------------------------------------------------------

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
    // A 48-megapixel photo, 8000 × 6000, drawn into 1000 × 750 is decoded at
    // 1/8, well within the limits on decoded size. A progressive JPEG is held
    // whole, as coefficients, while it decodes, whatever the reduction: about
    // 150 MB here, which the decoder's working memory must allow.
    TempDir dir;
    const std::string path =
        dir.write("progressive.jpg", pictures::encode_jpeg(quadrants(8000, 6000), {95, false, true}));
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
    int calls = 0;
    EXPECT_TRUE(picture::draw_file(page, path.c_str(), {0, 0, 1999, 1999}, [&calls] { ++calls; }));
    EXPECT_GT(calls, 0);
}

TEST(Decoder, PngAndGifReportProgressEveryFewHundredRows) {
    TempDir dir;
    const Image tall = palette_colours(7, 2000, 100);
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"tall.png", pictures::encode_png(tall)},
        {"tall.gif", pictures::encode_gif(tall, {.interlaced = true})},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        Page page(7, 20);
        int calls = 0;
        EXPECT_TRUE(picture::draw_file(page, dir.write(name, bytes).c_str(), {0, 0, 6, 19}, [&calls] { ++calls; }));
        EXPECT_GE(calls, 5);
    }
}

// --- Choosing the decoder ------------------------------------------------------

TEST(Decoder, ChosenByContentNotByName) {
    TempDir dir;
    const Image colours = distinct_colours(41, 35);
    const Image smooth = gradient(41, 35);
    const std::string bmp_as_jpg = dir.write("x.jpg", pictures::encode_bmp(colours));
    const std::string jpeg_as_bmp = dir.write("x.bmp", pictures::encode_jpeg(smooth));
    const std::string bmp_no_name = dir.write("picture", pictures::encode_bmp(colours, {32, true}));
    const std::string jpeg_as_txt = dir.write("notes.txt", pictures::encode_jpeg(smooth, {95, false, true}));

    for (const std::string& path : {bmp_as_jpg, bmp_no_name}) {
        Page page(41, 35);
        ASSERT_TRUE(draw_file(page, path, {0, 0, 40, 34})) << path;
        EXPECT_TRUE(support::same_pixels(colours, page_image(page), "bmp under another name"));
    }
    for (const std::string& path : {jpeg_as_bmp, jpeg_as_txt}) {
        Page page(41, 35);
        ASSERT_TRUE(draw_file(page, path, {0, 0, 40, 34})) << path;
        EXPECT_LE(max_channel_difference(smooth, page_image(page)), 8) << path;
    }
}

TEST(Decoder, PngAndGifChosenByContentToo) {
    // Each under a name of another format, or of none, drawn at its own size.
    TempDir dir;
    const Image colours = distinct_colours(41, 35);
    const Image palette = palette_colours(41, 35, 200);
    struct Named {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const Image& image;
    };
    const Named files[] = {
        {"x.jpg", pictures::encode_png(colours), colours},
        {"x.bmp", pictures::encode_png(colours, {.interlaced = true}), colours},
        {"png", pictures::encode_png(palette, {.colours = pictures::PngColours::Palette}), palette},
        {"x.png", pictures::encode_gif(palette), palette},
        {"x.bmp.gif.jpg", pictures::encode_gif(palette, {.interlaced = true}), palette},
    };
    for (const Named& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.write(f.name, f.bytes);
        Page page(41, 35);
        ASSERT_TRUE(draw_file(page, path, {0, 0, 40, 34}));
        EXPECT_TRUE(support::same_pixels(f.image, page_image(page), std::string("by content ") + f.name));
    }
}

// --- Files that draw nothing -------------------------------------------------

struct FailureCase {
    const char* name;
    // Makes the file in the folder and answers the path to read.
    std::function<std::string(const TempDir&)> make;
};

std::vector<std::uint8_t> small_bmp(int bits = 24) { return pictures::encode_bmp(distinct_colours(9, 7), {bits, false}); }
std::vector<std::uint8_t> small_jpeg() { return pictures::encode_jpeg(gradient(64, 48)); }

std::vector<std::uint8_t> first_bytes(std::vector<std::uint8_t> bytes, std::size_t n) {
    bytes.resize(n);
    return bytes;
}

// A BMP of a few pixels whose header claims other dimensions.
std::vector<std::uint8_t> bmp_claiming(std::int32_t width, std::int32_t height) {
    auto bytes = small_bmp();
    for (int k = 0; k < 4; ++k) {
        bytes[std::size_t(18 + k)] = std::uint8_t(std::uint32_t(width) >> (8 * k));
        bytes[std::size_t(22 + k)] = std::uint8_t(std::uint32_t(height) >> (8 * k));
    }
    return bytes;
}

// Where the start-of-scan marker is: everything before it is header.
std::size_t start_of_scan(const std::vector<std::uint8_t>& jpeg) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i;
    return 0;
}

TEST(Failures, DrawNothingAndLeaveThePageAlone) {
    const std::size_t bmp_size = small_bmp().size();
    const std::size_t sos = start_of_scan(small_jpeg());
    ASSERT_GT(sos, 100u) << "the fixture JPEG should carry its tables before the scan";

    const FailureCase cases[] = {
        {"missing file", [](const TempDir& d) { return d.file("missing.bmp"); }},
        {"empty file",
         [](const TempDir& d) {
             std::ofstream{d.file("empty.bmp")};
             return d.file("empty.bmp");
         }},
        {"a directory",
         [](const TempDir& d) {
             std::filesystem::create_directory(d.file("folder.bmp"));
             return d.file("folder.bmp");
         }},
        // Opening a FIFO for reading would wait for a writer that never comes.
        {"a FIFO",
         [](const TempDir& d) {
             if (::mkfifo(d.file("fifo.bmp").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
             return d.file("fifo.bmp");
         }},
        // A device reads endlessly; it is refused before any read.
        {"a device", [](const TempDir&) { return std::string("/dev/zero"); }},
        {"larger than the file limit",
         [](const TempDir& d) {
             // Sparse: the size is claimed without the bytes being stored.
             const std::string path = d.write("huge.bmp", small_bmp());
             std::filesystem::resize_file(path, graphics::limits::kMaxFileBytes + 1);
             return path;
         }},
        {"PNG signature", [](const TempDir& d) {
             return d.write("x.bmp", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
         }},
        {"text", [](const TempDir& d) { return d.write("x.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}); }},
        {"BMP with its first byte changed",
         [](const TempDir& d) {
             auto b = small_bmp();
             b[0] = 'b';
             return d.write("x.bmp", b);
         }},
        {"JPEG with a broken start marker",
         [](const TempDir& d) {
             auto b = small_jpeg();
             b[2] = 0x00;
             return d.write("x.jpg", b);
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
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = c.make(dir);
        Page page(13, 11);
        paint_background(page);
        const Image before = page_image(page);
        const auto generation = page.generation();
        EXPECT_FALSE(decode_file(path).has_value());
        EXPECT_FALSE(draw_file(page, path, {0, 0, 12, 10}));
        EXPECT_FALSE(draw_file(page, path, {-5, -5, 100, 100}));
        EXPECT_EQ(page.generation(), generation);
        EXPECT_TRUE(support::same_pixels(before, page_image(page), std::string("failure ") + c.name));
    }
}

// Files that cannot be read, beside those that are not regular files above:
// each draws nothing and the rectangle keeps what it held. A file the user
// may not read is denied by its permission bits and, as the tests may run as
// root, whom the bits do not stop, by the injected open failure too
// (support/failing_open.c, linked into this test).
TEST(Failures, NullPathAndUnreadableFiles) {
    TempDir dir;
    const std::string denied = dir.write("denied.bmp", small_bmp());
    std::filesystem::permissions(denied, std::filesystem::perms::none);
    ::setenv("FAIL_OPEN_NAMES", denied.c_str(), 1);
    struct Case {
        const char* name;
        const char* path;
    };
    for (const Case& c : {Case{"no path", nullptr}, Case{"a file the user may not read", denied.c_str()},
                          // A regular file whose reads fail (EIO at its start).
                          Case{"a file whose reads fail", "/proc/self/mem"}}) {
        SCOPED_TRACE(c.name);
        Page page(13, 11);
        paint_background(page);
        const Image before = page_image(page);
        const auto generation = page.generation();
        const auto bytes = picture::read_file(c.path);  // nothing, or what could be read
        EXPECT_FALSE(bytes && picture::decode(*bytes, picture::DecodeOptions{0, 0, {}}).has_value());
        EXPECT_FALSE(picture::draw_file(page, c.path, {0, 0, 12, 10}, {}));
        EXPECT_EQ(page.generation(), generation);
        EXPECT_TRUE(support::same_pixels(before, page_image(page), std::string("unreadable: ") + c.name));
    }
    ::unsetenv("FAIL_OPEN_NAMES");
}

TEST(Failures, JpegCutInItsScanDrawsNothing) {
    // libjpeg would make up the missing part of a picture cut in its scans;
    // such a picture is not drawn, down to a file missing only its end marker.
    TempDir dir;
    for (const pictures::JpegOptions& options : {pictures::JpegOptions{95, false, false}, {95, false, true}}) {
        const auto whole = pictures::encode_jpeg(gradient(64, 48), options);
        const std::size_t sos = start_of_scan(whole);
        for (std::size_t cut : {sos + 14, sos + 40, (sos + whole.size()) / 2, whole.size() - 2, whole.size() - 1}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + (options.progressive ? " progressive" : " baseline"));
            const std::string path = dir.write("cut.jpg", first_bytes(whole, cut));
            EXPECT_FALSE(decode_file(path).has_value());
            Page page(13, 11);
            paint_background(page);
            const Image before = page_image(page);
            EXPECT_FALSE(draw_file(page, path, {0, 0, 12, 10}));
            EXPECT_TRUE(support::same_pixels(before, page_image(page), "jpeg cut short"));
        }
    }
}

// --- Stretching --------------------------------------------------------------

// The source pixel nearest to the centre of destination pixel d of n, for a
// source of `source` pixels: the centre lies at (d + 1/2) × source / n.
int nearest(std::int64_t d, std::int64_t n, int source) {
    return int(std::floor((double(d) + 0.5) * double(source) / double(n)));
}

// How much of source pixel s lies under destination pixel d of n, in units
// of 1/n source pixels: d spans [d, d + 1) × source / n. Where the picture
// grows (n >= source), only the nearest source pixel counts, with weight 1.
std::int64_t coverage(std::int64_t d, std::int64_t n, int source, int s) {
    if (n >= source) return s == nearest(d, n, source) ? 1 : 0;
    return std::max<std::int64_t>(0, std::min((d + 1) * source, std::int64_t(s + 1) * n) -
                                         std::max(d * source, std::int64_t(s) * n));
}

// Destination pixel (dx, dy) of a width × height rectangle by the drawing
// rule: nearest for a picture of at most two colours or one that does not
// shrink; otherwise the covered source pixels averaged by their coverage,
// rounded to nearest, except that black stays where the nearest pixel is
// black and appears nowhere else.
Pixel expected_pixel(const Image& im, bool two_level, std::int64_t dx, std::int64_t dy, std::int64_t width,
                     std::int64_t height) {
    const Pixel n = im.at(nearest(dx, width, im.width), nearest(dy, height, im.height));
    if (two_level || (width >= im.width && height >= im.height) || n == 0) return n;
    std::int64_t sum[3] = {0, 0, 0}, total = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const std::int64_t w = coverage(dx, width, im.width, x) * coverage(dy, height, im.height, y);
            total += w;
            sum[0] += w * red(im.at(x, y));
            sum[1] += w * green(im.at(x, y));
            sum[2] += w * blue(im.at(x, y));
        }
    const auto round = [total](std::int64_t v) { return int((2 * v + total) / (2 * total)); };
    const Pixel a = rgb(round(sum[0]), round(sum[1]), round(sum[2]));
    return a != 0 ? a : n;
}

// The page after drawing `im` into `rect` over `page_before`, built from the
// rule above.
Image expected_draw(const Image& page_before, const Rect& rect, const Image& im) {
    const std::int64_t left = std::min(rect.left, rect.right), top = std::min(rect.top, rect.bottom);
    const std::int64_t width = std::int64_t(std::max(rect.left, rect.right)) - left + 1;
    const std::int64_t height = std::int64_t(std::max(rect.top, rect.bottom)) - top + 1;
    const bool two_level = std::set<Pixel>(im.pixels.begin(), im.pixels.end()).size() <= 2;
    Image out = page_before;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const std::int64_t dx = x - left, dy = y - top;
            if (dx < 0 || dx >= width || dy < 0 || dy >= height) continue;
            out.at(x, y) = expected_pixel(im, two_level, dx, dy, width, height);
        }
    return out;
}

struct StretchCase {
    const char* name;
    int source_width, source_height;
    Rect rect;
};

TEST(Draw, StretchingAndClipping) {
    // On a 13 × 11 page; each case is drawn with its corners in all four
    // orders, which must all give the same page.
    const StretchCase cases[] = {
        {"same size", 5, 3, {2, 3, 6, 5}},
        {"3x2 into 7x5", 3, 2, {2, 2, 8, 6}},
        {"5x3 into 12x10", 5, 3, {0, 0, 11, 9}},
        {"13x11 down to 5x4", 13, 11, {4, 3, 8, 6}},
        {"13x11 down to one pixel", 13, 11, {6, 5, 6, 5}},
        {"one pixel over the whole page", 1, 1, {0, 0, 12, 10}},
        {"one row into a column", 7, 1, {3, 0, 3, 10}},
        {"the page exactly", 13, 11, {0, 0, 12, 10}},
        {"negative left and top", 5, 3, {-4, -3, 8, 6}},
        {"across the right and bottom edges", 5, 3, {7, 6, 17, 14}},
        {"larger than the page on all sides", 5, 3, {-5, -4, 20, 17}},
        {"larger than the page, shrinking", 29, 23, {-6, -5, 18, 15}},
        {"entirely off the page", 5, 3, {-20, -20, -1, -1}},
        {"entirely past the page", 5, 3, {13, 0, 20, 10}},
        {"the whole int range", 7, 5, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {"from INT_MIN to the page", 7, 5, {INT_MIN, INT_MIN, 6, 5}},
    };
    for (const StretchCase& c : cases) {
        const Image source = distinct_colours(c.source_width, c.source_height);
        const Rect r = c.rect;
        const Rect forms[] = {r, {r.right, r.bottom, r.left, r.top}, {r.right, r.top, r.left, r.bottom},
                              {r.left, r.bottom, r.right, r.top}};
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(std::string(c.name) + ", corner order " + std::to_string(f));
            Page page(13, 11);
            paint_background(page);
            const Image before = page_image(page);
            picture::draw(page, forms[f], picture_of(source));
            EXPECT_TRUE(support::same_pixels(expected_draw(before, c.rect, source), page_image(page),
                                             std::string("draw ") + c.name + " " + std::to_string(f)));
        }
    }
}

TEST(Draw, TwoByTwoIntoFourByFourGivesBlocks) {
    Image source(2, 2);
    source.at(0, 0) = 0x111111;
    source.at(1, 0) = 0x222222;
    source.at(0, 1) = 0x333333;
    source.at(1, 1) = 0x444444;
    Page page(4, 4);
    picture::draw(page, {0, 0, 3, 3}, picture_of(source));
    Image expected(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) expected.at(x, y) = source.at(x / 2, y / 2);
    EXPECT_TRUE(support::same_pixels(expected, page_image(page), "2x2 into 4x4"));
}

TEST(Draw, InclusiveRectangleOfThePageSizeFillsThePage) {
    // 0, 0, 400, 400 is 401 × 401: the picture covers every pixel of a
    // 400 × 400 page, its last row and column clipped.
    TempDir dir;
    const Image background = support::fixture_background();
    const std::string path = dir.write("background.bmp", pictures::encode_bmp(background));
    Page page(400, 400);
    page.fill(0xFF00FF);  // no pixel of the picture has this colour
    const Image before = page_image(page);
    ASSERT_TRUE(draw_file(page, path, {0, 0, 400, 400}));
    const Image got = page_image(page);
    EXPECT_EQ(std::count(got.pixels.begin(), got.pixels.end(), 0xFF00FFu), 0);
    EXPECT_TRUE(support::same_pixels(expected_draw(before, {0, 0, 400, 400}, background), got, "background 401"));
}

TEST(Draw, TwoColourPictureKeepsItsColoursAndLinesUpWithItsPartner) {
    // The animation draws a car and its mask into rectangles of one size and
    // combines them pixel for pixel; at ratios that are not whole numbers the
    // mask must stay two-coloured and black exactly where the car is drawn.
    TempDir dir;
    const std::string mask = dir.write("mask.bmp", pictures::encode_bmp(support::fixture_mask(), {1, false}));
    const std::string car = dir.write("car.bmp", pictures::encode_bmp(support::fixture_car()));
    const Rect rects[] = {{0, 0, 99, 36}, {0, 0, 300, 98}, {-17, -5, 120, 40}, {300, 98, 0, 0}};
    for (const Rect& r : rects) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                     std::to_string(r.bottom));
        Page mask_page(320, 110), car_page(320, 110);
        mask_page.fill(0x808080);
        ASSERT_TRUE(draw_file(mask_page, mask, r));
        ASSERT_TRUE(draw_file(car_page, car, r));
        const Image m = page_image(mask_page), c = page_image(car_page);
        const std::int64_t right = std::max(r.left, r.right), bottom = std::max(r.top, r.bottom);
        std::set<Pixel> colours;
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                if (x > right || y > bottom) {
                    ASSERT_EQ(m.at(x, y), 0x808080u) << "outside the rectangle at " << x << ", " << y;
                    continue;
                }
                colours.insert(m.at(x, y));
                ASSERT_EQ(m.at(x, y) == 0, c.at(x, y) != 0) << "car and mask differ at " << x << ", " << y;
            }
        EXPECT_EQ(colours, (std::set<Pixel>{0x000000, 0xFFFFFF}));
    }
}

TEST(Draw, CountsAsAChangeOnlyWhenSomethingIsDrawn) {
    const picture::Picture p = picture_of(distinct_colours(3, 3));
    Page page(13, 11);
    auto g = page.generation();
    picture::draw(page, {2, 2, 6, 6}, p);
    EXPECT_GT(page.generation(), g);
    g = page.generation();
    const Image before = page_image(page);
    picture::draw(page, {0, 0, 4, 4}, picture::Picture{});  // an empty picture draws nothing
    EXPECT_EQ(page.generation(), g);
    EXPECT_TRUE(support::same_pixels(before, page_image(page), "after drawing an empty picture"));
}

}  // namespace
