// Reading picture files and choosing the decoder by content.
#include "picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "decoders.h"

namespace graphics::picture {

bool within_bounds(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

Format sniff(std::span<const std::uint8_t> bytes) {
    const auto starts_with = [bytes](std::initializer_list<std::uint8_t> signature) {
        return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
    };
    if (starts_with({0xFF, 0xD8, 0xFF})) return Format::Jpeg;
    if (starts_with({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return Format::Png;
    if (starts_with({'G', 'I', 'F', '8', '7', 'a'}) || starts_with({'G', 'I', 'F', '8', '9', 'a'})) return Format::Gif;
    if (starts_with({'B', 'M'})) return Format::Bmp;
    return Format::Unknown;
}

namespace {

// Keeps the rows of a JPEG as a picture.
class PictureSink final : public RowSink {
public:
    explicit PictureSink(Picture& picture) : picture_(picture) {}
    bool begin(int width, int height) override {
        picture_.width = width;
        picture_.height = height;
        picture_.pixels.resize(std::size_t(width) * std::size_t(height));
        return true;
    }
    void row(const Pixel* pixels) override {
        Pixel* out = picture_.pixels.data() + std::size_t(next_++) * std::size_t(picture_.width);
        for (int x = 0; x < picture_.width; ++x) out[x] = pixels[x] & raster::kColourBits;
    }

private:
    Picture& picture_;
    int next_ = 0;
};

// Resamples the rows of a JPEG into a rectangle of a page as they come.
class ScalerSink final : public RowSink {
public:
    ScalerSink(raster::Page& page, const raster::Rect& rect) : page_(page), rect_(rect) {}
    bool begin(int width, int height) override {
        scaler_.emplace(page_, rect_, width, height);
        return true;
    }
    void row(const Pixel* pixels) override { scaler_->add_row(pixels); }
    void commit() { scaler_->commit(page_); }

private:
    raster::Page& page_;
    raster::Rect rect_;
    std::optional<Scaler> scaler_;
};

std::optional<Picture> decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    Picture picture;
    PictureSink sink(picture);
    if (!decode_jpeg(JpegInput{bytes}, options, sink)) return std::nullopt;
    return picture;
}

// Closes a descriptor when the read is over, however it ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens a regular file of at most kMaxFileBytes for reading, without waiting:
// O_NONBLOCK, as opening a FIFO for reading would otherwise wait for a writer.
// The descriptor is checked to be a regular file before anything is read.
int open_picture(const char* path, std::size_t& size) {
    if (path == nullptr) return -1;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        std::uint64_t(info.st_size) > kMaxFileBytes) {
        ::close(fd);
        return -1;
    }
    size = std::size_t(info.st_size);
    return fd;
}

// Up to `size` bytes from the descriptor's position, fewer where the file ends
// sooner.
std::vector<std::uint8_t> read_bytes(int fd, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file shrank while being read: decode what is there
        got += std::size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::optional<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    try {
        switch (sniff(bytes)) {
            case Format::Jpeg:
                return decode_jpeg(bytes, options);
            case Format::Png:
                return decode_png(bytes, options.progress);
            case Format::Gif:
                return decode_gif(bytes, options.progress);
            case Format::Bmp:
                return decode_bmp(bytes);
            case Format::Unknown:
                break;
        }
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> read_file(const char* path) {
    std::size_t size = 0;
    const Descriptor file{open_picture(path, size)};
    if (file.fd < 0) return std::nullopt;
    return read_bytes(file.fd, size);
}

bool draw_file(raster::Page& page, const char* path, const raster::Rect& rect,
               const std::function<void()>& progress) {
    std::size_t size = 0;
    const Descriptor file{open_picture(path, size)};
    if (file.fd < 0) return false;
    const raster::Span s = raster::normalise(rect);
    const DecodeOptions options{s.width, s.height, progress};
    try {
        std::uint8_t head[8] = {};
        const ssize_t n = ::pread(file.fd, head, sizeof head, 0);
        if (n > 0 && sniff({head, std::size_t(n)}) == Format::Jpeg) {
            ScalerSink sink(page, rect);
            if (!decode_jpeg(JpegInput{{}, file.fd}, options, sink)) return false;
            sink.commit();
            return true;
        }
        const auto decoded = decode(read_bytes(file.fd, size), options);
        if (!decoded) return false;
        draw(page, rect, *decoded);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace graphics::picture
