// Reading picture files, choosing the decoder by content, and nearest-pixel
// stretching into a rectangle.
#include "picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "picture_decoders.h"

namespace graphics::picture {

bool within_bounds(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

Format sniff(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return Format::Jpeg;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return Format::Bmp;
    return Format::Unknown;
}

std::optional<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    switch (sniff(bytes)) {
        case Format::Jpeg:
            return decode_jpeg(bytes, options);
        case Format::Bmp:
            return decode_bmp(bytes);
        case Format::Unknown:
            break;
    }
    return std::nullopt;
}

namespace {

// Closes a descriptor when the read is over, however it ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> read_file(const char* path) {
    if (path == nullptr) return std::nullopt;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    // The descriptor is checked to be a regular file before anything is read.
    const Descriptor file{::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (info.st_size < 0 || std::uint64_t(info.st_size) > kMaxFileBytes) return std::nullopt;

    std::vector<std::uint8_t> bytes(std::size_t(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file shrank while being read: decode what is there
        got += std::size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

void draw(raster::Page& page, const raster::Rect& rect, const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return;
    const raster::Span s = raster::normalise(rect);
    const std::int64_t x0 = std::max<std::int64_t>(s.left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(s.left + s.width, page.width());
    const std::int64_t y0 = std::max<std::int64_t>(s.top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(s.top + s.height, page.height());
    if (x1 <= x0 || y1 <= y0) return;

    // Destination pixel d of n covers source positions [d, d + 1) × source / n;
    // its centre (2d + 1) × source / 2n falls in source pixel floor of that.
    const auto nearest = [](std::int64_t d, std::int64_t n, std::int64_t source) {
        return int((2 * d + 1) * source / (2 * n));
    };
    std::vector<int> column(std::size_t(x1 - x0));
    for (std::int64_t x = x0; x < x1; ++x) column[std::size_t(x - x0)] = nearest(x - s.left, s.width, picture.width);

    for (std::int64_t y = y0; y < y1; ++y) {
        const Pixel* src = picture.pixels.data() +
                           std::size_t(nearest(y - s.top, s.height, picture.height)) * std::size_t(picture.width);
        Pixel* dst = page.row_for_write(int(y)) + x0;
        for (std::size_t i = 0; i < column.size(); ++i) dst[i] = src[column[i]];
    }
    page.mark_changed();
}

bool draw_file(raster::Page& page, const char* path, const raster::Rect& rect,
               const std::function<void()>& progress) {
    const auto bytes = read_file(path);
    if (!bytes) return false;
    const raster::Span s = raster::normalise(rect);
    const auto decoded = decode(*bytes, DecodeOptions{s.width, s.height, progress});
    if (!decoded) return false;
    draw(page, rect, *decoded);
    return true;
}

}  // namespace graphics::picture
