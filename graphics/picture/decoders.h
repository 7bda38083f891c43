// The decoders behind picture::decode and picture::draw_file, one per format,
// all of one shape: each reads the picture's bytes from a source, decodes with
// the options, hands the rows to a sink, and answers whether the picture
// decoded whole and, where it did not, why. What they share is defined in
// decoders.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kit_limits.h"
#include "picture/decoded.h"

namespace graphics::picture {

// Where a picture's bytes come from: a file (through graphics/os/os.h) or
// bytes in memory, read at any offset.
class Source {
public:
    // How many bytes there are: a file's size when it was opened.
    virtual std::uint64_t size() const = 0;
    // Reads up to out.size() bytes from `offset` and answers how many: fewer
    // only where the bytes end sooner or a read fails.
    virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    // Why a read gave fewer bytes than asked although there were more: the
    // system's reason; empty when none failed.
    virtual const std::string& read_failure() const = 0;

protected:
    ~Source() = default;
};

// True when a width × height picture is within the kit's bounds on a decoded
// picture (graphics/kit_limits.h).
bool within_bounds(std::int64_t width, std::int64_t height);
// Why it is not, for an Outcome; empty when it is.
std::string bounds_failure(std::int64_t width, std::int64_t height);

// How many bytes a decoder reads from its source at a time.
inline constexpr std::size_t kReadBytes = 32 * 1024;

// Reads a source from its start on, through a buffer of kReadBytes, for the
// libraries that ask for a few bytes at a time (giflib's block lengths, a
// PNG's chunk heads), so that those do not each become a read of the file.
class SourceReader {
public:
    explicit SourceReader(Source& source) : source_(source) {}
    Source& source() const { return source_; }
    // Fills `out` with the next bytes and answers how many: fewer only where
    // the bytes end sooner or a read fails.
    std::size_t read(std::span<std::uint8_t> out);

private:
    Source& source_;
    std::uint64_t at_ = 0;  // the offset of the byte after the buffered ones
    std::vector<std::uint8_t> buffer_;
    std::size_t next_ = 0, end_ = 0;  // the buffered bytes not yet taken
};

// Why a decoder ran out of bytes before its picture was whole: "cut short",
// or the reason a read failed.
std::string ran_out(const Source& source);

// The first `count` bytes of the source (all of them where it holds fewer),
// read a piece at a time at the pace; fewer where a read fails or the file
// shrank.
std::vector<std::uint8_t> read_start(Source& source, std::uint64_t count, Pace& pace);
// Every byte of the source, for a decoder that needs them all at once.
inline std::vector<std::uint8_t> read_all(Source& source, Pace& pace) {
    return read_start(source, source.size(), pace);
}

// Takes a decoded picture row by row: first its size, then each row from the
// top. A row is lent for the call only, and the top
// byte of its values is to be ignored. A decoder that has to put the whole
// picture together first (rows stored out of order) may hand it over whole
// instead, its values' top bytes clear. The sink may have taken rows of a
// picture that then fails to decode.
class RowSink {
public:
    virtual void begin(int width, int height) = 0;
    virtual void row(const Pixel* pixels) = 0;
    // begin, then every row in turn, at the pace.
    virtual void take(Picture&& picture, Pace& pace);

protected:
    ~RowSink() = default;
};

// Decodes the source by its content into the sink: the one route of
// picture::decode and picture::draw_file.
Outcome decode(Source& source, const DecodeOptions& options, RowSink& sink);

// The decoders. Each calls options.progress (when set) at the pace of a Pace
// through all its work, reading included; JPEG as libjpeg reports its
// progress, which is once per row or row of blocks.
Outcome decode_jpeg(Source& source, const DecodeOptions& options, RowSink& sink);
Outcome decode_png(Source& source, const DecodeOptions& options, RowSink& sink);
Outcome decode_gif(Source& source, const DecodeOptions& options, RowSink& sink);
Outcome decode_bmp(Source& source, const DecodeOptions& options, RowSink& sink);

}  // namespace graphics::picture
