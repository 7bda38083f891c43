// The picture log (GRAPHICS_PICTURE_LOG): readimagefile stays silent to its
// caller, and the log gets one line per picture that did not draw, naming the
// file as the program gave it and why; a picture that draws writes nothing.
// Through the kit in the headless window, each test in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics.h"
#include "kit_limits.h"
#include "support.h"
#include "system_files.h"

namespace {

using support::Image;
using Bytes = std::vector<std::uint8_t>;

Image colours(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = support::rgb(x * 20 % 256, y * 30 % 256, (x + y) * 11 % 256);
    return im;
}

Bytes first_bytes(Bytes bytes, std::size_t n) {
    bytes.resize(n);
    return bytes;
}

// A small BMP whose header claims width × height.
Bytes bmp_claiming(std::int32_t width, std::int32_t height) {
    Bytes bytes = pictures::encode_bmp(colours(9, 7));
    for (int k = 0; k < 4; ++k) {
        bytes[std::size_t(18 + k)] = std::uint8_t(std::uint32_t(width) >> (8 * k));
        bytes[std::size_t(22 + k)] = std::uint8_t(std::uint32_t(height) >> (8 * k));
    }
    return bytes;
}

// Where the first marker `code` of a JPEG is.
std::size_t marker(const Bytes& jpeg, std::uint8_t code) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    ADD_FAILURE() << "no marker " << int(code);
    return 0;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Case {
    const char* name;
    std::string path;  // as readimagefile is given it
    std::string why;   // the reason the line gives; empty for a picture that draws
};

TEST(PictureLog, OneLinePerPictureThatDidNotDrawWithTheReason) {
    support::TempDir dir;
    const std::string log = dir.file("pictures.log");
    const Image good = colours(13, 11);
    const Bytes jpeg = pictures::encode_jpeg(good);
    const Bytes png = pictures::encode_png(good);
    const Bytes gif = pictures::encode_gif(good);

    Bytes damaged_png = png;
    damaged_png[19] ^= 1;  // in the header's width: its checksum no longer holds
    Bytes twelve_bits = jpeg;
    twelve_bits[marker(jpeg, 0xC0) + 4] = 12;  // the frame's sample precision
    // A progressive JPEG that claims 16384 × 16384 with colour at full
    // resolution: reduced to 2048 × 2048 for the rectangle it is within the
    // bounds on pictures, but its coefficients, held whole, would take 1.5 GiB.
    Bytes too_much_memory = pictures::encode_jpeg(good, {.progressive = true, .luma_across = 1, .luma_down = 1});
    for (std::size_t k = 5; k < 9; ++k) too_much_memory[marker(too_much_memory, 0xC2) + k] = k % 2 ? 0x40 : 0x00;
    const support::NamedPipe pipe(dir, "pipe.bmp");
    const std::string huge = dir.write("huge.bmp", pictures::encode_bmp(good));
    std::filesystem::resize_file(huge, graphics::limits::kMaxFileBytes + 1);  // sparse
    const support::DeniedFile denied(dir, "denied.bmp", pictures::encode_bmp(good));
    const support::SystemReasons& reasons = support::system_reasons();

    std::vector<Case> cases = {
        {"a BMP that draws", dir.write("good.bmp", pictures::encode_bmp(good)), ""},
        {"not there", dir.file("missing.jpg"), "cannot be opened (" + reasons.no_such_file + ")"},
        {"a file the user may not read", denied.path(), "cannot be opened (" + reasons.denied + ")"},
        {"a folder", dir.path(), "a folder, not a file"},
        {"a pipe", pipe.path(), "a pipe (FIFO), not a file"},
        {"a device", support::device_path(), "a device, not a file"},
        {"too large a file", huge,
         std::to_string(graphics::limits::kMaxFileBytes + 1) + " bytes, more than the " +
             std::to_string(graphics::limits::kMaxFileBytes >> 20) + " MiB a picture file may have"},
        {"an empty file", dir.write("empty.png", {}), "an empty file"},
        {"of no known format", dir.write("text.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}), "not a picture the kit reads"},
        {"a JPEG that draws", dir.write("good.jpg", jpeg), ""},
        {"a JPEG cut short", dir.write("cut.jpg", first_bytes(jpeg, jpeg.size() - 40)), "cut short"},
        {"a JPEG libjpeg refuses", dir.write("twelve.jpg", twelve_bits), "Unsupported JPEG data precision 12"},
        {"a JPEG past the bound on libjpeg's memory", dir.write("progressive.jpg", too_much_memory),
         "more than the " + std::to_string(graphics::limits::kMaxJpegMemory >> 20) + " MiB libjpeg may take to decode it"},
        {"a BMP cut short", dir.write("cut.bmp", first_bytes(pictures::encode_bmp(good), 100)), "cut short"},
        {"a BMP too wide", dir.write("wide.bmp", bmp_claiming(100000, 7)), "100000 × 7, larger than 16384 × 16384"},
        {"a BMP of too many pixels", dir.write("many.bmp", bmp_claiming(9000, 9000)),
         "9000 × 9000, more than 64 megapixels"},
        {"a PNG that draws", dir.write("good.png", png), ""},
        {"a PNG cut short", dir.write("cut.png", first_bytes(png, png.size() - 5)), "cut short"},
        {"a PNG libpng refuses", dir.write("damaged.png", damaged_png), "IHDR: CRC error"},
        {"a GIF that draws", dir.write("good.gif", gif), ""},
        {"a GIF cut short", dir.write("cut.gif", first_bytes(gif, gif.size() - 10)), "cut short"},
        // The name as given, relative, and on one line whatever it holds.
        {"a relative name", "missing.bmp", "cannot be opened (" + reasons.no_such_file + ")"},
        {"a name of two lines", dir.file("two\nlines\t.bmp"), "cannot be opened (" + reasons.bad_name + ")"},
    };
    // A regular file that claims no bytes and whose reads fail, where the
    // system has one, is not an empty one.
    if (const support::FailingFile failing = support::failing_reads_file(); !failing.path.empty())
        cases.push_back({"a file whose reads fail", failing.path, "cannot be read (" + failing.why + ")"});
    // A file of size 0 that the system makes as it is read, and a socket,
    // which the system will not open ("No such device or address"), where the
    // system has them.
    if (const std::string generated = support::generated_file_path(); !generated.empty())
        cases.push_back({"a file of /proc", generated,
                         "a file the system makes as it is read (as in /proc), not a picture file"});
    const support::NamedSocket socket(dir, "socket.png");
    if (!socket.path().empty()) cases.push_back({"a socket", socket.path(), "not a regular file"});

    support::set_env("GRAPHICS_WINDOW", "headless");
    support::set_env("GRAPHICS_PICTURE_LOG", log);
    initwindow(13, 11, "picture log");
    std::string expected;
    for (const Case& c : cases) {
        readimagefile(c.path.c_str(), 0, 0, 12, 10);
        if (c.why.empty()) continue;
        std::string shown;
        for (const char ch : c.path) shown += ch == '\n' ? "\\x0A" : ch == '\t' ? "\\x09" : std::string(1, ch);
        expected += shown + ": " + c.why + "\n";
    }
    readimagefile(nullptr, 0, 0, 12, 10);
    expected += "(null): no file name\n";

    // Line by line, so that a failure names the case.
    std::istringstream want(expected), got(text_of(log));
    std::string want_line, got_line;
    std::size_t bad = 0;
    for (const Case& c : cases) {
        if (c.why.empty()) continue;
        std::getline(want, want_line);
        std::getline(got, got_line);
        EXPECT_EQ(got_line, want_line) << c.name;
        ++bad;
    }
    EXPECT_EQ(text_of(log), expected) << bad << " pictures should not have drawn";
}

}  // namespace
