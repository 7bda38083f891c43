// The decoders behind picture::decode, one per format; each returns nothing for a
// file it cannot decode whole.
#pragma once

#include "picture.h"

namespace graphics::picture {

std::optional<Picture> decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
std::optional<Picture> decode_bmp(std::span<const std::uint8_t> bytes);

}  // namespace graphics::picture
