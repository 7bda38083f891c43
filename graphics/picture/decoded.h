// What decoding takes and gives, shared by the picture module's front
// (picture.h) and its decoders (decoders.h): a decoded picture, the options
// of a decode, and its outcome.
#pragma once

#include <cstddef>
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

// Calls a progress function (DecodeOptions::progress) at a steady pace through
// long work, so that the caller can let the window repaint and take closes and
// keys: once every kRows rows or kPixels pixels of work, whichever comes
// first. A pixel is some few nanoseconds of work wherever it is counted
// (decoded, resampled, copied, or a byte read), so at any picture's size the
// calls come well within a frame of each other, and they cost nothing beside
// the work. An empty function, or none, is never called.
class Pace {
public:
    static constexpr int kRows = 256;
    static constexpr std::size_t kPixels = std::size_t(1) << 17;

    // The function, which outlives the pace, or none.
    explicit Pace(const std::function<void()>* progress) : progress_(progress) {}
    // A row of `pixels` done.
    void row(std::size_t pixels) {
        if (++rows_ >= kRows) return call();
        work(pixels);
    }
    // Work as long as `pixels` pixels', outside rows.
    void work(std::size_t pixels) {
        pixels_ += pixels;
        if (pixels_ >= kPixels) call();
    }

    // Calls now: a stretch of work as long as the pace allows was done.
    void call() {
        rows_ = 0;
        pixels_ = 0;
        if (progress_ != nullptr && *progress_) (*progress_)();
    }

private:
    const std::function<void()>* progress_;
    int rows_ = 0;
    std::size_t pixels_ = 0;
};

// Makes `pixels` `count` values `value`, a piece at a time at the pace: the
// memory of a large picture takes a while to be touched first.
void assign(std::vector<Pixel>& pixels, std::size_t count, Pixel value, Pace& pace);

}  // namespace graphics::picture
