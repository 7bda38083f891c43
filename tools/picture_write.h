// Encoding pictures into BMP and JPEG files, for the generator of the default
// pictures and for the tests' fixtures.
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

struct JpegOptions {
    int quality = 95;
    bool grayscale = false;
    bool progressive = false;
};
std::vector<std::uint8_t> encode_jpeg(const Image& image, const JpegOptions& options = {});

// Writes the bytes to the file; false on failure.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace pictures
