// Reading picture files and choosing the decoder by content: one route for
// every format, from a source of bytes (a file, or bytes in memory) through
// the format's decoder into a sink of rows.
#include "picture.h"

#include <algorithm>
#include <new>

#include "decoders.h"
#include "os/os.h"
#include "scale.h"

namespace graphics::picture {

// Compares the leading bytes with each signature in turn. The length is checked before the bytes,
// so a span shorter than a signature fails to match it instead of being read past its end: the
// five bytes "GIF87" give Unknown. The longest signature, PNG's, has eight bytes, so eight are
// enough for any answer.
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

// Bytes in memory.
class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // This check comes first because the subtraction below is unsigned and would wrap for an
        // offset past the end. With 10 bytes held, a read of 32 from offset 8 gives 2, and one
        // from offset 10 gives 0.
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min(out.size(), bytes_.size() - std::size_t(offset));
        std::copy_n(bytes_.data() + offset, n, out.data());
        return n;
    }
    const std::string& read_failure() const override { return failure_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::string failure_;  // bytes in memory never fail to be read
};

// A picture file, read no further than its size when it was opened.
class FileSource final : public Source {
public:
    // Opens the file; why it was not opened, when it was not.
    Outcome open(const char* path) {
        if (path == nullptr) return failed("no file name");
        os::Refusal refusal = os::Refusal::None;
        std::string why;
        file_ = os::File::open(path, refusal, why);
        switch (refusal) {
            case os::Refusal::None:
                break;
            case os::Refusal::CannotOpen:
                return failed("cannot be opened (" + why + ")");
            case os::Refusal::Folder:
                return failed("a folder, not a file");
            case os::Refusal::Pipe:
                return failed("a pipe (FIFO), not a file");
            case os::Refusal::Device:
                return failed("a device, not a file");
            case os::Refusal::NotAFile:
                return failed("not a regular file");
        }
        // A file of exactly kMaxFileBytes still passes. read_start reserves memory from this size,
        // so the bound also caps what reading a whole file can ask for.
        if (file_.size() > limits::kMaxFileBytes)
            return failed(std::to_string(file_.size()) + " bytes, more than the " +
                          std::to_string(limits::kMaxFileBytes >> 20) + " MiB a picture file may have");
        // A file of size 0 that reads bytes all the same is one the system
        // makes as it is read (those of /proc and /sys): its bytes are not
        // bounded by its size, and it holds no picture.
        if (file_.size() == 0) {
            std::uint8_t byte = 0;
            if (file_.read_at(0, {&byte, 1}, failure_) == 1)
                return failed("a file the system makes as it is read (as in /proc), not a picture file");
            // The probe read nothing: failure_ tells a read that failed from a file that is really
            // empty. An empty file opens successfully, and decode reports it later.
            if (!failure_.empty()) return failed("cannot be read (" + failure_ + ")");
        }
        return {};
    }
    std::uint64_t size() const override { return file_.size(); }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset >= file_.size()) return 0;
        // Clamping to the size at opening keeps the bytes given in step with size() even if the
        // file grows meanwhile. The minimum is taken in 64 bits before it is narrowed to size_t.
        const std::uint64_t left = file_.size() - offset;
        return file_.read_at(offset, out.first(std::size_t(std::min<std::uint64_t>(out.size(), left))), failure_);
    }
    const std::string& read_failure() const override { return failure_; }

private:
    os::File file_;
    std::string failure_;
};

// Keeps the rows of a picture as a picture.
class PictureSink final : public RowSink {
public:
    explicit PictureSink(Picture& picture) : picture_(picture) {}
    void begin(int width, int height) override {
        picture_.width = width;
        picture_.height = height;
        picture_.pixels.resize(std::size_t(width) * std::size_t(height));
    }
    void row(const Pixel* pixels) override {
        // Rows carry no number, so next_ counts them: at a width of 100, the third row starts at
        // pixel 200.
        Pixel* out = picture_.pixels.data() + std::size_t(next_++) * std::size_t(picture_.width);
        // JPEG rows arrive with 0xFF in the top byte, so just the colour bits are kept.
        for (int x = 0; x < picture_.width; ++x) out[x] = pixels[x] & raster::kColourBits;
    }
    // Moves the whole picture in without begin or a copy of its rows. No masking is needed, as a
    // picture handed over whole has its top bytes clear.
    void take(Picture&& picture, Pace&) override { picture_ = std::move(picture); }

private:
    Picture& picture_;
    int next_ = 0;
};

// Resamples the rows of a picture into a rectangle of a page as they come.
class ScalerSink final : public RowSink {
public:
    ScalerSink(raster::Page& page, const raster::Rect& rect, const std::function<void()>* progress)
        : page_(page), rect_(rect), progress_(progress) {}
    void begin(int width, int height) override { scaler_.emplace(page_, rect_, width, height, progress_); }
    void row(const Pixel* pixels) override { scaler_->add_row(pixels); }
    // Kept apart from the last row so that the caller can hold it back until the decode is known
    // to have succeeded. Without a begin there is no scaler and nothing to commit.
    void commit() {
        if (scaler_) scaler_->commit(page_);
    }

private:
    raster::Page& page_;
    raster::Rect rect_;
    const std::function<void()>* progress_;
    // Empty until begin, as the scaler needs the picture's size to be built; row relies on begin
    // having run.
    std::optional<Scaler> scaler_;
};

}  // namespace

Outcome decode(Source& source, const DecodeOptions& options, RowSink& sink) {
    try {
        std::uint8_t head[8] = {};
        // Reading by offset uses nothing up: the decoder chosen below starts again from byte 0.
        const std::size_t n = source.read_at(0, head);
        // Asked before the count, so that a failed read that gave no bytes is not reported as an
        // empty file.
        if (!source.read_failure().empty()) return failed(ran_out(source));
        if (n == 0) return failed("an empty file");
        switch (sniff({head, n})) {
            case Format::Jpeg:
                return decode_jpeg(source, options, sink);
            case Format::Png:
                return decode_png(source, options, sink);
            case Format::Gif:
                return decode_gif(source, options, sink);
            case Format::Bmp:
                return decode_bmp(source, options, sink);
            case Format::Unknown:
                break;
        }
        return failed("not a picture the kit reads");
    } catch (const std::bad_alloc&) {
        return failed("not enough memory to decode it");
    }
}

std::optional<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    MemorySource source(bytes);
    Picture picture;
    PictureSink sink(picture);
    // Rows of a picture that failed partway are dropped with `picture`, and the reason is not
    // passed on.
    if (!decode(source, options, sink)) return std::nullopt;
    return picture;
}

// An empty file gives an empty vector, not nullopt, which stands for a file that was refused or
// too little memory.
std::optional<std::vector<std::uint8_t>> read_file(const char* path) {
    FileSource source;
    if (!source.open(path)) return std::nullopt;
    try {
        Pace pace(nullptr);
        return read_all(source, pace);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void draw(raster::Page& page, const raster::Rect& rect, const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return;
    Scaler scaler(page, rect, picture.width, picture.height);
    // Spares feeding every row to a scaler with nothing to show on the page.
    if (scaler.off_page()) return;
    for (int y = 0; y < picture.height; ++y)
        scaler.add_row(picture.pixels.data() + std::size_t(y) * std::size_t(picture.width));
    scaler.commit(page);
}

Outcome draw_file(raster::Page& page, const char* path, const raster::Rect& rect,
                  const std::function<void()>& progress) {
    FileSource source;
    if (Outcome opened = source.open(path); !opened) return opened;
    const raster::Area s = raster::normalise(rect);
    // The rectangle's size becomes the decode target. For a 4000 × 3000 JPEG and a target of 500 ×
    // 375, scale_eighths settles on 1/8, and the scaler gets 500 × 375 rows instead of the full
    // picture.
    const DecodeOptions options{s.width, s.height, progress};
    ScalerSink sink(page, rect, &progress);
    Outcome outcome = decode(source, options, sink);
    // A picture that breaks off midway is never committed, though its earlier rows have gone
    // through the scaler.
    if (outcome) sink.commit();
    return outcome;
}

}  // namespace graphics::picture
