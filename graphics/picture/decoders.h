// The decoders behind picture::decode, one per format; each returns nothing for a
// file it cannot decode whole.
#pragma once

#include "picture.h"

namespace graphics::picture {

// Takes a decoded picture row by row: first its size, which it may refuse,
// then each row from the top. A row is lent for the call only, and the top
// byte of its values is to be ignored.
class RowSink {
public:
    virtual bool begin(int width, int height) = 0;
    virtual void row(const Pixel* pixels) = 0;

protected:
    ~RowSink() = default;
};

// Where a JPEG comes from: bytes in memory, or an open file read a little at a
// time from its current position.
struct JpegInput {
    std::span<const std::uint8_t> bytes;
    int fd = -1;
};

// True when the JPEG decoded whole into the sink; the sink may have taken rows
// even when it did not.
bool decode_jpeg(const JpegInput& input, const DecodeOptions& options, RowSink& sink);
// PNG and GIF call `progress` (when set) every kProgressRows rows.
inline constexpr int kProgressRows = 256;
std::optional<Picture> decode_png(std::span<const std::uint8_t> bytes, const std::function<void()>& progress);
std::optional<Picture> decode_gif(std::span<const std::uint8_t> bytes, const std::function<void()>& progress);
std::optional<Picture> decode_bmp(std::span<const std::uint8_t> bytes);

}  // namespace graphics::picture
