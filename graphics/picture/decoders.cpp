// What the decoders share: the kit's bounds on a decoded picture, reading a
// source, and handing a whole picture to a sink.
#include "decoders.h"

#include <algorithm>

namespace graphics::picture {

bool within_bounds(std::int64_t width, std::int64_t height) { return bounds_failure(width, height).empty(); }

std::string bounds_failure(std::int64_t width, std::int64_t height) {
    const std::string size = std::to_string(width) + " × " + std::to_string(height);
    if (width <= 0 || height <= 0) return size + " pixels, none to draw";
    const std::string side = std::to_string(limits::kMaxSide);
    if (width > limits::kMaxSide || height > limits::kMaxSide) return size + ", larger than " + side + " × " + side;
    if (width * height > limits::kMaxPixels)
        return size + ", more than " + std::to_string(limits::kMaxPixels >> 20) + " megapixels";
    return {};
}

std::string ran_out(const Source& source) {
    return source.read_failure().empty() ? "cut short" : "cannot be read (" + source.read_failure() + ")";
}

std::vector<std::uint8_t> read_start(Source& source, std::uint64_t count, Pace& pace) {
    // A piece is read in about the time of the pace's work, even from a disk.
    constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
    // The size is within the bound on files, which fits in memory's addresses.
    const auto size = std::size_t(std::min(count, source.size()));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const std::size_t at = bytes.size();
        bytes.resize(at + std::min(size - at, kPieceBytes));
        const std::size_t n = source.read_at(at, std::span(bytes).subspan(at));
        pace.call();
        if (at + n < bytes.size()) {
            bytes.resize(at + n);
            break;
        }
    }
    return bytes;
}

std::size_t SourceReader::read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (next_ == end_) {
            // A read as large as the buffer goes straight where it is asked.
            if (out.size() - done >= kReadBytes) {
                const std::size_t n = source_.read_at(at_, out.subspan(done));
                at_ += n;
                return done + n;
            }
            buffer_.resize(kReadBytes);
            end_ = source_.read_at(at_, buffer_);
            at_ += end_;
            next_ = 0;
            if (end_ == 0) break;
        }
        const std::size_t n = std::min(out.size() - done, end_ - next_);
        std::copy_n(buffer_.data() + next_, n, out.data() + done);
        next_ += n;
        done += n;
    }
    return done;
}

void assign(std::vector<Pixel>& pixels, std::size_t count, Pixel value, Pace& pace) {
    pixels.clear();
    pixels.reserve(count);
    while (pixels.size() < count) {
        const std::size_t n = std::min(count - pixels.size(), Pace::kPixels);
        pixels.insert(pixels.end(), n, value);
        pace.work(n);
    }
}

void RowSink::take(Picture&& picture, Pace& pace) {
    begin(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        row(picture.pixels.data() + std::size_t(y) * std::size_t(picture.width));
        pace.row(std::size_t(picture.width));
    }
}

}  // namespace graphics::picture
