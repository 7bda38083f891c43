// Pictures: reading a picture file, decoding it by its content, and drawing it
// stretched over a rectangle of a page. The decoders live in picture_jpeg.cpp and
// picture_bmp.cpp; this module chooses between them and scales.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "raster.h"

namespace graphics::picture {

using raster::Pixel;

// A decoded picture: width × height colour values, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
};

// Bounds on what is decoded at all.
inline constexpr int kMaxSide = 16384;
inline constexpr std::int64_t kMaxPixels = std::int64_t(64) << 20;
inline constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

// True when a width × height picture is within the bounds above.
bool within_bounds(std::int64_t width, std::int64_t height);

// What decoding needs besides the bytes: the size the picture will be drawn at,
// which lets a decoder that can reduce while decoding (JPEG) do so, and a call
// made now and then during long decodes so that the window stays responsive.
struct DecodeOptions {
    std::int64_t target_width = 0;   // 0: no reduction
    std::int64_t target_height = 0;
    std::function<void()> progress;
};

enum class Format { Unknown, Jpeg, Bmp };
Format sniff(std::span<const std::uint8_t> bytes);

// Decodes the bytes by their content; nothing for an unknown format or a picture
// that cannot be decoded whole.
std::optional<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// The whole content of the regular file at `path`, or nothing when it is not a
// regular file, cannot be read, or is larger than kMaxFileBytes. Opening never
// waits (a FIFO under the name is refused, not read).
std::optional<std::vector<std::uint8_t>> read_file(const char* path);

// Stretches the picture over the rectangle of the page, each pixel taking the
// source pixel nearest to its centre; clipped to the page.
void draw(raster::Page& page, const raster::Rect& rect, const Picture& picture);

// Reads, decodes and draws; a file that cannot be read or decoded draws nothing.
// Answers whether anything was drawn.
bool draw_file(raster::Page& page, const char* path, const raster::Rect& rect,
               const std::function<void()>& progress);

}  // namespace graphics::picture
