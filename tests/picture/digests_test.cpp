// The same pages on every system: each picture fixture of the tests, and the
// default pictures, drawn from its file as readimagefile draws it, gives the
// pages whose digests picture/page_digests.txt holds. The Linux build and the
// Windows build both run this test against the one table, so a page that
// passes is the same page, pixel for pixel, on both. What this holds to is
// what no other test compares across systems: JPEG's decoding at each
// reduction, through libjpeg-turbo's code for each processor (its integer
// transform, the default, is exact; its floating-point one is not), and the
// resampling after it. The digest of each file is held too, so that a
// difference says whether the file the encoder made or its decoding differs.
//
// Every run writes the table it computed into the test output folder
// (page_digests.txt): after a deliberate change to a fixture or a decoder,
// that file, checked, replaces the one here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "default_pictures.h"
#include "picture/picture.h"
#include "picture_support.h"
#include "support.h"

namespace {

using namespace picture_support;

struct Fixture {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Every fixture: the default pictures, the program tests' pictures, and the
// picture tests' JPEGs of every layout and of printing inks, with a picture
// of each lossless format beside them.
std::vector<Fixture> fixtures() {
    std::vector<Fixture> all;
    for (pictures::PictureFile& file : pictures::default_picture_files())
        all.push_back({"default " + file.name, std::move(file.bytes)});
    for (pictures::PictureFile& file : support::fixture_files())
        all.push_back({"program " + file.name, std::move(file.bytes)});
    all.push_back({"program slow background", support::slow_background_jpeg()});
    const Image detail = photo(203, 141);
    for (const JpegLayout& layout : kJpegLayouts)
        all.push_back({std::string("jpeg ") + layout.name, pictures::encode_jpeg(detail, layout.options)});
    for (const JpegLayout& inks : kJpegInks)
        all.push_back({std::string("jpeg inks ") + inks.name, pictures::encode_jpeg(quadrants(64, 64), inks.options)});
    all.push_back({"jpeg distinct colours 1600 x 1200", pictures::encode_jpeg(distinct_colours(1600, 1200))});
    all.push_back({"jpeg gradient grey progressive",
                   pictures::encode_jpeg(gradient(33, 17), {.grayscale = true, .progressive = true})});
    all.push_back({"png interlaced", pictures::encode_png(distinct_colours(41, 35), {.interlaced = true})});
    all.push_back({"gif interlaced", pictures::encode_gif(palette_colours(41, 35, 200), {.interlaced = true})});
    all.push_back({"bmp 32 bits top-down", pictures::encode_bmp(distinct_colours(41, 35), {32, true})});
    return all;
}

// FNV-1a, 64 bits, of bytes and of numbers as their four bytes from the
// lowest: a digest that is the same on every machine.
class Digest {
public:
    void add(const std::uint8_t* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3u;
    }
    void add(std::uint32_t number) {
        const std::uint8_t bytes[4] = {std::uint8_t(number), std::uint8_t(number >> 8), std::uint8_t(number >> 16),
                                       std::uint8_t(number >> 24)};
        add(bytes, 4);
    }
    std::string hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
        return text;
    }

private:
    std::uint64_t value_ = 0xCBF29CE484222325u;
};

std::string page_digest(const Page& page) {
    Digest d;
    d.add(std::uint32_t(page.width()));
    d.add(std::uint32_t(page.height()));
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) d.add(page.row(y)[x]);
    return d.hex();
}

// The fixture's line of the table: the file's digest, then the pages' of the
// picture drawn at its own size, shrunk to about a third (a JPEG reduced
// while decoding, then averaged) and grown past the page's edges (nearest
// pixels, clipped), each on a page of the picture's size painted first.
std::string line_of(const Fixture& fixture, const TempDir& dir) {
    Digest file;
    file.add(fixture.bytes.data(), fixture.bytes.size());
    std::string line = file.hex();
    const std::string path = dir.write("fixture", fixture.bytes);
    const auto decoded = decode_file(path);
    if (!decoded) return line + " does not decode  " + fixture.name;
    const int w = decoded->width, h = decoded->height;
    for (const Rect rect : {Rect{0, 0, w - 1, h - 1}, Rect{0, 0, w * 3 / 8, h * 2 / 5},
                            Rect{-w / 5, -h / 7, w * 5 / 4, h * 4 / 3}}) {
        Page page(w, h);
        paint_background(page);
        line += " ";
        line += draw_file(page, path, rect) ? page_digest(page) : "not-drawn-------";
    }
    return line + "  " + fixture.name;
}

// The table's lines by fixture name; lines starting with '#' are comments.
std::map<std::string, std::string> read_table(const std::string& path) {
    std::map<std::string, std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t names = line.find("  ");
        if (line.empty() || line[0] == '#' || names == std::string::npos) continue;
        lines[line.substr(names + 2)] = line;
    }
    return lines;
}

TEST(PageDigests, EveryFixtureGivesThePagesOfTheTable) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> lines;  // fixture name, its line
    std::ostringstream computed;
    computed << "# file digest, pages drawn at its own size, shrunk and grown (FNV-1a, 64 bits), fixture\n";
    for (const Fixture& fixture : fixtures()) {
        lines.emplace_back(fixture.name, line_of(fixture, dir));
        computed << lines.back().second << "\n";
    }
    const std::string written = support::output_folder() + "/page_digests.txt";
    std::ofstream(written) << computed.str();
    std::printf("the digests computed are in %s\n", written.c_str());

    const std::string table = support::from_tests_folder(PAGE_DIGESTS);
    const std::map<std::string, std::string> expected = read_table(table);
    for (const auto& [name, line] : lines) {
        const auto found = expected.find(name);
        if (found == expected.end()) ADD_FAILURE() << "not in " << table << ": " << line;
        else EXPECT_EQ(line, found->second) << name;
    }
    EXPECT_EQ(lines.size(), expected.size()) << table << " names fixtures there are not";
}

}  // namespace
