// What decoding takes and gives, shared by the picture module's front
// (picture.h) and its decoders (decoders.h): a decoded picture, the options
// of a decode, and its outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

// What decoding needs besides the bytes: the size the picture will be drawn at,
// which lets a decoder that can reduce while decoding (JPEG) do so, and a call
// made now and then during long decodes so that the window stays responsive.
struct DecodeOptions {
    std::int64_t target_width = 0;   // 0: no reduction
    std::int64_t target_height = 0;
    std::function<void()> progress;
};

// Whether a picture was read and decoded whole and, where it was not, why, in
// a few words for a person who wonders why the picture does not appear ("cut
// short", "not a picture the kit reads", libjpeg's own message, ...).
struct [[nodiscard]] Outcome {
    bool decoded = true;
    std::string why;
    explicit operator bool() const { return decoded; }
};
inline Outcome failed(std::string why) { return {false, std::move(why)}; }

}  // namespace graphics::picture
