// Pictures: reading a picture file, decoding it by its content, and drawing it
// stretched over a rectangle of a page. This is the module's front; behind it
// the decoders live in jpeg.cpp, png.cpp, gif.cpp and bmp.cpp beside this file
// with what they share in decoders.h, the resampling in scale.h; picture.cpp
// chooses between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "picture/decoded.h"
#include "raster.h"

namespace graphics::picture {

enum class Format { Unknown, Jpeg, Png, Gif, Bmp };
Format sniff(std::span<const std::uint8_t> bytes);

// Decodes the bytes by their content; nothing for an unknown format or a picture
// that cannot be decoded whole.
std::optional<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// The whole content of the regular file at `path`, or nothing when it is not a
// regular file, cannot be read, or is larger than the kit's bound on a picture
// file. Opening never waits (a FIFO under the name is refused, not read).
std::optional<std::vector<std::uint8_t>> read_file(const char* path);

// Stretches the picture over the rectangle of the page by the rule of
// graphics/picture/scale.h's Scaler; clipped to the page.
void draw(raster::Page& page, const raster::Rect& rect, const Picture& picture);

// Reads, decodes and draws; a file that cannot be read or decoded whole draws
// nothing, and the outcome says why. Every format is read from the file
// through one route; a JPEG, a PNG or a GIF that is not interlaced and a BMP
// that is not run-length coded are resampled as their rows come out, so their
// memory grows with the rectangle, not the picture. Decoding and resampling call
// `progress` now and then all through (see Pace in decoded.h).
Outcome draw_file(raster::Page& page, const char* path, const raster::Rect& rect,
               const std::function<void()>& progress);

}  // namespace graphics::picture
