// Pictures whatever their format: the decoder chosen by content, files that
// must draw nothing (missing, not regular files, of no known format, too
// large, unreadable), and stretching into a rectangle of a page. The cases of
// one format are in that format's file beside this one. Every file is made
// here with the fixture encoders, in a temporary folder.
#include "picture/picture.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit_limits.h"
#include "picture/decoders.h"
#include "picture_support.h"
#include "support.h"
#include "system_files.h"

namespace {

using namespace picture_support;

picture::Picture picture_of(const Image& image) {
    picture::Picture p;
    p.width = image.width;
    p.height = image.height;
    p.pixels.assign(image.pixels.begin(), image.pixels.end());
    return p;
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

TEST(Failures, DrawNothingAndLeaveThePageAlone) {
    std::vector<std::unique_ptr<support::NamedPipe>> pipes;  // kept while the case reads them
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
        // Opening a pipe for reading would wait for a writer that never comes.
        {"a pipe",
         [&pipes](const TempDir& d) {
             return pipes.emplace_back(std::make_unique<support::NamedPipe>(d, "pipe.bmp"))->path();
         }},
        // A device may read endlessly; it is refused before any read.
        {"a device", [](const TempDir&) { return support::device_path(); }},
        {"larger than the file limit",
         [](const TempDir& d) {
             // Sparse: the size is claimed without the bytes being stored.
             const std::string path = d.write("huge.bmp", small_bmp());
             std::filesystem::resize_file(path, graphics::limits::kMaxFileBytes + 1);
             return path;
         }},
        {"text", [](const TempDir& d) { return d.write("x.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}); }},
    };
    expect_each_draws_nothing(cases);
}

// Files that cannot be read, beside those that are not regular files above:
// each draws nothing and the rectangle keeps what it held.
TEST(Failures, NullPathAndUnreadableFiles) {
    TempDir dir;
    const support::DeniedFile denied(dir, "denied.bmp", small_bmp());
    struct Case {
        const char* name;
        const char* path;
    };
    std::vector<Case> cases{{"no path", nullptr}, {"a file the user may not read", denied.path().c_str()}};
    // A regular file whose reads fail, and which claims no bytes to read,
    // where the system has one.
    const std::string failing = support::failing_reads_file().path;
    if (!failing.empty()) cases.push_back({"a file whose reads fail", failing.c_str()});
    for (const Case& c : cases) {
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
}

// Bytes whose reads fail from an offset on, as a file on a failing disk does.
class FailingSource final : public picture::Source {
public:
    FailingSource(std::span<const std::uint8_t> bytes, std::size_t fails_at) : bytes_(bytes), fails_at_(fails_at) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
        const std::size_t end = std::min(offset + out.size(), std::uint64_t(bytes_.size()));
        if (end > fails_at_) failure_ = "Input/output error";
        const std::size_t n = offset < std::min(end, fails_at_) ? std::min(end, fails_at_) - offset : 0;
        std::copy_n(bytes_.data() + offset, n, out.data());
        return n;
    }
    const std::string& read_failure() const override { return failure_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t fails_at_;
    std::string failure_;
};

// Takes rows and keeps none.
class DiscardingSink final : public picture::RowSink {
public:
    void begin(int, int) override {}
    void row(const Pixel*) override {}
};

TEST(Failures, AReadThatFailsPartwayDrawsNothingInEveryFormatAndSaysWhy) {
    const Image image = distinct_colours(23, 17);
    struct File {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t needed;  // the bytes the decoder reads: a GIF's trailer is not
    };
    const auto file = [](const char* name, std::vector<std::uint8_t> bytes, std::size_t unread = 0) {
        const std::size_t needed = bytes.size() - unread;
        return File{name, std::move(bytes), needed};
    };
    const File files[] = {
        file("BMP", pictures::encode_bmp(image)),
        file("JPEG", pictures::encode_jpeg(image)),
        file("progressive JPEG", pictures::encode_jpeg(image, {95, false, true})),
        file("PNG", pictures::encode_png(image)),
        file("interlaced PNG", pictures::encode_png(image, {.interlaced = true})),
        file("GIF", pictures::encode_gif(palette_colours(23, 17, 200)), 1),
    };
    for (const File& f : files) {
        {
            FailingSource whole(f.bytes, f.needed);
            DiscardingSink sink;
            ASSERT_TRUE(picture::decode(whole, {}, sink)) << f.name << " should decode from the bytes it needs";
        }
        for (const std::size_t at : {std::size_t(0), std::size_t(5), std::size_t(40), f.needed / 2, f.needed - 1}) {
            SCOPED_TRACE(std::string(f.name) + ", reads failing from byte " + std::to_string(at));
            FailingSource source(f.bytes, at);
            DiscardingSink sink;
            const picture::Outcome outcome = picture::decode(source, {}, sink);
            EXPECT_FALSE(outcome);
            EXPECT_EQ(outcome.why, "cannot be read (Input/output error)");
        }
    }
}

// --- Progress ----------------------------------------------------------------

// While a picture is read, decoded and resampled, the progress function
// (where readimagefile lets the window repaint and take closes and keys) is
// called at least once per Pace::kPixels pixels of work, whatever the shape of
// the picture: few rows of many pixels, or a small picture grown large.
TEST(Progress, EveryFormatAndTheResamplerReportAtTheirPace) {
    const Image wide = distinct_colours(4096, 96);
    const Image wide_few = palette_colours(4096, 96, 200);
    const Rect small{0, 0, 63, 63}, large{0, 0, 1023, 767};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Rect rect;
        std::int64_t work;  // the pixels decoded or drawn, whichever are more
    };
    const std::int64_t decoded = std::int64_t(wide.width) * wide.height, drawn = 1024 * 768;
    const Case cases[] = {
        {"BMP", pictures::encode_bmp(wide), small, decoded},
        {"8-bit BMP", pictures::encode_bmp(wide_few, {.bits = 8}), small, decoded},
        {"PNG", pictures::encode_png(wide), small, decoded},
        {"interlaced PNG", pictures::encode_png(wide, {.interlaced = true}), small, decoded},
        {"GIF", pictures::encode_gif(wide_few), small, decoded},
        {"interlaced GIF", pictures::encode_gif(wide_few, {.interlaced = true}), small, decoded},
        {"progressive JPEG", pictures::encode_jpeg(wide, {.progressive = true}), small, decoded},
        {"a small BMP grown", pictures::encode_bmp(distinct_colours(3, 2)), large, drawn},
        {"a small PNG grown", pictures::encode_png(distinct_colours(3, 2)), large, drawn},
        {"a small GIF grown", pictures::encode_gif(palette_colours(3, 2, 6)), large, drawn},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(1024, 768);
        const auto calls = picture_support::progress_calls(page, dir.write("picture", c.bytes), c.rect);
        ASSERT_TRUE(calls.has_value());
        EXPECT_GE(*calls, c.work / 131072);
    }
}

// --- Bounds ------------------------------------------------------------------

// The largest picture the kit decodes, 64 megapixels (256 MiB of colour
// values), decodes in a 32-bit build too: the bounds on what else it may
// hold at once (the file, libjpeg's memory) leave space for it there. A PNG is
// decoded whole before it is drawn.
TEST(Bounds, TheLargestPictureDecodesInEveryBuild) {
    ASSERT_EQ(std::int64_t(8192) * 8192, graphics::limits::kMaxPixels);
    TempDir dir;
    const std::string path = dir.write("largest.png", pictures::encode_png(quadrants(8192, 8192)));
    Page page(401, 401);
    ASSERT_TRUE(draw_file(page, path, {0, 0, 400, 400}));
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(page.row(q / 2 ? 300 : 100)[q % 2 ? 300 : 100], kQuadrant[q]) << "quadrant " << q;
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
