// Encoding pictures into BMP, JPEG, PNG and GIF files, for the generator of the
// default pictures and for the tests' fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

// width × height colour values 0x00RRGGBB, row by row from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Image() = default;
    Image(int w, int h, std::uint32_t colour = 0) : width(w), height(h), pixels(std::size_t(w) * h, colour) {}
    std::uint32_t& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

struct BmpOptions {
    int bits = 24;          // 1, 8 (a palette of the picture's colours), 24 or 32
    bool top_down = false;  // rows stored from the top, with a negative height
};
// Bits 1 and 8 need a picture of at most 2 and 256 colours.
std::vector<std::uint8_t> encode_bmp(const Image& image, const BmpOptions& options = {});

// How a colour JPEG stores its pixels: as luminance and colour difference
// (YCbCr, the usual) or as printing inks.
enum class JpegColours { YCbCr, Cmyk, Ycck };

struct JpegOptions {
    int quality = 95;
    bool grayscale = false;
    bool progressive = false;
    // Luminance samples per colour-difference sample, across and down: 2, 2 is
    // 4:2:0 (libjpeg's default), 2, 1 is 4:2:2, 1, 1 is 4:4:4.
    int luma_across = 2, luma_down = 2;
    JpegColours colours = JpegColours::YCbCr;
    // Inks: the colour value (r, g, b) is written as inks whose light is
    // (r, g, b) × shade / 255, shade being the light the black ink leaves.
    // The ink values are stored inverted, as Adobe's applications store them
    // (255 is no ink), with Adobe's marker or without it, as some writers
    // leave it out (YCCK always has the marker).
    int shade = 255;
    bool adobe_marker = true;
    int restart_interval = 0;  // MCUs between restart markers; 0: none
    // Progressive grey only: n >= 0 writes one scan per AC coefficient and
    // bit, from bit n down, after the DC scan: 1 + 63 × (n + 1) scans.
    int coefficient_scans_from_bit = -1;
    // The markers cameras and editors add: Exif data and a colour profile
    // (their content made up; decoding ignores both).
    bool camera_markers = false;
};
std::vector<std::uint8_t> encode_jpeg(const Image& image, const JpegOptions& options = {});

enum class PngColours { Rgb, RgbAlpha, Grey, GreyAlpha, Palette };

struct PngOptions {
    PngColours colours = PngColours::Rgb;
    // 1, 2, 4 or 8 for grey and palettes, 8 or 16 for the others. Grey is the
    // blue channel, at depths below 8 rounded to the nearest level. At 16 bits
    // each channel v is stored as v × 256 + low_byte, or v × 257 when
    // low_byte is negative.
    int depth = 8;
    int low_byte = -1;
    bool interlaced = false;
    // A tRNS chunk: the palette's first entry, or the colour of the top-left
    // pixel, made transparent.
    bool transparency = false;
    bool gamma = false;  // a gAMA chunk of 1/4.5, which decoding ignores
};
// Alpha, where there is an alpha channel, varies from pixel to pixel; a
// palette holds the picture's colours (at most 2^depth of them).
std::vector<std::uint8_t> encode_png(const Image& image, const PngOptions& options = {});

struct GifOptions {
    int screen_width = 0, screen_height = 0;  // the logical screen; 0: the picture's size
    int left = 0, top = 0;                    // where the picture lies on the screen
    std::uint32_t background = 0;             // the screen's background colour
    bool interlaced = false;
    bool local_colours = false;               // the colour table with the frame, none for the screen
    int transparent = -1;                     // a colour table index marked transparent
    bool second_frame = false;                // another frame after the first, all background
};
// The colour table holds the picture's colours (at most 256 with the
// background) in the order they first appear, then the background colour.
std::vector<std::uint8_t> encode_gif(const Image& image, const GifOptions& options = {});

// An animated GIF that loops forever, made of frames of one size added in
// turn. Each frame after the first is kept as the rectangle where it differs
// from the frame before (a frame that differs nowhere lengthens the one
// before), so what is held grows with what moves. One colour table of at most
// 256 entries serves every frame, made from the first, which is to show the
// colours of the others too (the background and the car): giflib's median cut
// (GifQuantizeBuffer) chooses which of its colours share an entry, each entry
// becomes the average of the pixels it stands for, and every pixel of every
// frame takes the nearest entry.
class GifAnimation {
public:
    // `delay`: how long the frame is shown, in hundredths of a second. A frame
    // of another size than the first throws std::invalid_argument.
    void add(const Image& frame, int delay);
    // The file's bytes; at least one frame must have been added.
    std::vector<std::uint8_t> encode() const;

private:
    struct Piece {
        Image image;
        int left, top, delay;
    };
    Image last_;
    std::vector<Piece> pieces_;
};

// A picture file: its name, and its bytes.
struct PictureFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Writes the bytes to the file; false on failure.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace pictures
