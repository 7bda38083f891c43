// Writes the fuzzer's seed corpus into the folder given: small pictures of
// every format and layout the decoders know, each after a byte that picks the
// rectangle it is drawn into.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "picture_write.h"

namespace {

using pictures::Image;

// Paints a repeating pattern that holds at most `count` different colours, so a caller can choose
// how large a palette the picture needs. `count` must be above zero, as it is a divisor.
Image colours(int w, int h, int count) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbours differ by 7 steps across and 3 down, wrapped at count: with 14, the pixel
            // at (3, 1) gets 24 % 14 = 10.
            const int i = (x * 7 + y * 3) % count;
            // The remainder is taken before the subtraction, so green stays within 0 to 255. 53 is
            // odd, so indices below 256 each get their own red and no two of them share a colour.
            im.at(x, y) = std::uint32_t(i * 53 % 256) << 16 | std::uint32_t(255 - i * 9 % 256) << 8 | std::uint32_t(i * 31 % 256);
        }
    return im;
}

// Overwrites four bytes, lowest first, whatever the machine's byte order. The vector must already
// reach at + 4, as nothing here grows it.
void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// The BMP with its 40-byte info header grown to OS/2 2.x's 64 bytes: the
// fields past the 40th byte are zero.
std::vector<std::uint8_t> as_os2(std::vector<std::uint8_t> bmp) {
    constexpr std::size_t kInfo = 14, kWindowsBytes = 40, kOs2Bytes = 64;
    // The zeros go in at offset 54, right behind the old header, which pushes the palette and
    // pixels back by 24 bytes. The three fields patched below must then agree with the new layout.
    bmp.insert(bmp.begin() + kInfo + kWindowsBytes, kOs2Bytes - kWindowsBytes, 0);
    put_u32(bmp, kInfo, kOs2Bytes);
    put_u32(bmp, 2, std::uint32_t(bmp.size()));
    put_u32(bmp, 10, u32_at(bmp, 10) + std::uint32_t(kOs2Bytes - kWindowsBytes));
    return bmp;
}

// A 5 × 2 run-length coded BMP whose rows are coded as padded to 8 pixels, as
// some writers code them: runs that reach past the end of each row.
std::vector<std::uint8_t> padded_runs() {
    const std::vector<std::uint8_t> palette{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    // A pair is a count and an index, while a leading 0 escapes: 0 0 ends the row, 0 1 the
    // picture, and 0 3 announces three literal indices, followed by one filler byte to keep the
    // length even. Row 1 thus codes 3 + 5 = 8 pixels where the width is 5.
    const std::vector<std::uint8_t> stream{8, 1, 0, 0,                  // row 0: 8 of index 1
                                           0, 3, 0, 1, 0, 0, 5, 0, 0, 0,  // row 1: 0 1 0, then 5 of 0
                                           0, 1};                       // end of picture
    // Starts zeroed, so header fields not set below are 0, as are the high bytes of those set
    // through a single byte.
    std::vector<std::uint8_t> b(14 + 40);
    b[0] = 'B';
    b[1] = 'M';
    // Pixel data starts after the headers and the palette: 54 + 8 = 62.
    put_u32(b, 10, std::uint32_t(b.size() + palette.size()));
    put_u32(b, 14, 40);
    put_u32(b, 18, 5);
    put_u32(b, 22, 2);
    b[26] = 1;   // planes
    b[28] = 8;   // bits
    b[30] = 1;   // RLE8
    b[46] = 2;   // colours used
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), stream.begin(), stream.end());
    // Set last, once everything is appended: 62 + 16 = 78 bytes.
    put_u32(b, 2, std::uint32_t(b.size()));
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The counts suit the formats below: 97 colours fit a GIF's 256, 14 fit a 4-bit palette and 2
    // fit a 1-bit mask.
    const Image photo = colours(24, 17, 97), few = colours(13, 9, 14), two = colours(17, 11, 2);
    using pictures::JpegColours;
    using pictures::PngColours;
    // The position in this list decides the seed's first byte, so inserting or reordering entries
    // changes the rectangle later seeds are drawn into.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds = {
        {"baseline.jpg", pictures::encode_jpeg(photo)},
        {"progressive.jpg", pictures::encode_jpeg(photo, {.progressive = true})},
        {"444.jpg", pictures::encode_jpeg(photo, {.luma_across = 1, .luma_down = 1})},
        {"422-restarts.jpg", pictures::encode_jpeg(photo, {.luma_across = 2, .luma_down = 1, .restart_interval = 1})},
        {"grey.jpg", pictures::encode_jpeg(photo, {.grayscale = true, .progressive = true})},
        {"cmyk.jpg", pictures::encode_jpeg(photo, {.colours = JpegColours::Cmyk, .shade = 200})},
        {"cmyk-plain.jpg", pictures::encode_jpeg(photo, {.colours = JpegColours::Cmyk, .adobe_marker = false})},
        {"ycck.jpg", pictures::encode_jpeg(photo, {.progressive = true, .colours = JpegColours::Ycck})},
        {"rgb.png", pictures::encode_png(photo)},
        {"rgba16-interlaced.png", pictures::encode_png(photo, {.colours = PngColours::RgbAlpha, .depth = 16, .interlaced = true})},
        {"palette4-trns.png", pictures::encode_png(few, {.colours = PngColours::Palette, .depth = 4, .transparency = true})},
        {"grey2.png", pictures::encode_png(two, {.colours = PngColours::Grey, .depth = 8, .gamma = true})},
        {"plain.gif", pictures::encode_gif(few)},
        {"interlaced.gif", pictures::encode_gif(photo, {.interlaced = true, .transparent = 3})},
        {"screen.gif", pictures::encode_gif(few, {.screen_width = 20, .screen_height = 15, .left = 3, .top = 2,
                                                  .background = 0x102030, .second_frame = true})},
        {"local.gif", pictures::encode_gif(few, {.local_colours = true})},
        {"mask.bmp", pictures::encode_bmp(two, {1, false})},
        {"palette.bmp", pictures::encode_bmp(few, {8, true})},
        {"rgb.bmp", pictures::encode_bmp(photo)},
        {"rgbx.bmp", pictures::encode_bmp(photo, {32, false})},
        {"os2.bmp", as_os2(pictures::encode_bmp(few, {8, false}))},
        {"padded-runs.bmp", padded_runs()},
    };
    // The fuzzer takes this byte modulo its six rectangles: ycck.jpg, at position 7, gets
    // rectangle 1. Consecutive numbers spread the seeds over all six.
    int shape = 0;
    for (const auto& [name, bytes] : seeds) {
        std::vector<std::uint8_t> seed{std::uint8_t(shape++)};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        // With the extra byte in front, the file written is input for the fuzzer and not a plain
        // picture, despite its extension. A failure stops the run, and seeds written before it
        // stay in the folder.
        if (!pictures::write_file(folder + "/" + name, seed)) {
            std::fprintf(stderr, "make_seeds: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
