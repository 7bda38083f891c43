// BMP decoding, the kit's own. A BMP file is a file header, an info header,
// perhaps channel masks and a palette, and the pixels: rows from the bottom
// (or from the top when the height is negative), plain or run-length coded.
// Info headers of every kind are read: OS/2 1.x (12 bytes), OS/2 2.x (64
// bytes, or the short form of 16 that stops after the bit count), and
// Windows' of 40, 52, 56, 108 and 124 bytes.
// The file is outside input, so every size in it is checked against the kit's
// bounds and against the bytes the file holds before anything is allocated.
// Uncompressed rows are read a band at a time and handed over from the top
// as they decode, so that neither the file nor the picture is held whole; a
// run-length coded picture is put together whole and handed over only when
// all of it decodes.
//
// The rules where files differ:
// - A colour channel of n bits expands to 8 exactly, v * 255 / (2^n - 1)
//   rounded: all bits set is 255 and none is 0 at every depth, so white stays
//   0xFFFFFF and black 0, as masks drawn with AND_PUT need.
// - Alpha is dropped (a 32-bit pixel's fourth byte, an alpha mask): pictures
//   are drawn opaque.
// - A palette index past the end of the palette is black.
// - Pixels that a run-length stream skips (by a delta, an end of line or an
//   early end of picture) are black. A run, an absolute run or a delta that
//   reaches past the end of its row stops at the row's end, and nothing past
//   the top of the picture is drawn: some writers code whole padded rows, so
//   at a width that is not a multiple of 4 each row ends with a run into the
//   padding.
// - Colour-space fields and colour profiles are ignored: no value changes.
// - The file size and image size fields are not used (real files often have
//   them wrong). The pixels start at the file header's offset, which must lie
//   after the headers and masks and within the file. A palette without a
//   colour count holds what fits before the pixels, up to 2^bits entries.
//
// Damaged, decoding nothing: an unknown header size or compression (JPEG and
// PNG inside BMP included, and OS/2 2.x's Huffman and 24-bit run-length
// codings), a bit count not valid for the compression, top-down
// rows with run-length coding, dimensions outside the kit's bounds, a pixel
// offset inside the headers or past the end, a colour count above 2^bits or
// running past the pixel offset, indexes with no space for a palette before
// the pixels, channel masks that are not one run of bits or do not fit the
// pixel, fewer bytes than the rows need, and a run-length stream cut short:
// one that ends inside an escape or before it covers the picture.
#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "decoders.h"

namespace graphics::picture {

namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12, kInfoHeaderBytes = 40;
constexpr std::uint32_t kOs2ShortHeaderBytes = 16, kOs2HeaderBytes = 64;

// The families of info headers: OS/2 1.x (16-bit sizes, 3-byte palette
// entries), OS/2 2.x (the Windows layout up to its 40th byte, and its own
// compression codes past RLE4), and Windows.
enum class Kind { Core, Os2, Windows };

// Little-endian fields; the caller has checked that they lie within the bytes.
std::uint32_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return u16_at(b, at) | u16_at(b, at + 2) << 16;
}

// n-bit value v to 8 bits, v * 255 / (2^n - 1) rounded to nearest.
std::uint32_t expand(std::uint64_t v, std::uint64_t max) { return std::uint32_t((v * 510 + max) / (2 * max)); }

// True for a mask of no bits or of one run of bits.
bool mask_is_run(std::uint32_t mask) {
    const std::uint64_t run = mask == 0 ? 0 : mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0;
}

// One colour channel of a masked pixel (16 or 32 bits), expanded to 8 bits.
class Channel {
public:
    // The mask is one run of bits, or none (a channel the file leaves out is 0).
    // Channels of up to 16 bits expand through a table.
    explicit Channel(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) return;
        shift_ = std::countr_zero(mask);
        max_ = mask >> shift_;
        if (max_ <= 0xFFFF)
            for (std::uint64_t v = 0; v <= max_; ++v) table_.push_back(std::uint8_t(expand(v, max_)));
    }
    std::uint32_t operator()(std::uint32_t pixel) const {
        if (mask_ == 0) return 0;
        const std::uint32_t v = (pixel & mask_) >> shift_;
        return table_.empty() ? expand(v, max_) : table_[v];
    }

private:
    std::uint32_t mask_ = 0;
    int shift_ = 0;
    std::uint64_t max_ = 0;
    std::vector<std::uint8_t> table_;
};

// What the headers say, checked against the file.
struct Layout {
    std::int64_t width = 0, height = 0;
    bool top_down = false;
    unsigned bits = 0;
    std::uint32_t compression = kRgb;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue, for 16 and 32 bits
    // 256 entries whatever the file holds, black past its palette, so that any
    // index of 8 bits or fewer has a colour.
    std::array<Pixel, 256> palette{};
    std::size_t pixel_offset = 0;
    std::uint64_t row_bytes = 0;  // uncompressed rows, padded to 32 bits
};

bool bits_valid(Kind kind, std::uint32_t compression, unsigned bits) {
    const bool os2_depth = bits == 1 || bits == 4 || bits == 8 || bits == 24;
    if (kind == Kind::Core) return os2_depth;
    if (kind == Kind::Os2) {
        // OS/2 2.x's 3 and 4 are 1-bit Huffman and 24-bit runs, not decoded.
        if (compression == kRgb) return os2_depth;
        if (compression != kRle8 && compression != kRle4) return false;
    }
    switch (compression) {
        case kRgb:
            return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
        case kRle8:
            return bits == 8;
        case kRle4:
            return bits == 4;
        case kBitFields:
        case kAlphaBitFields:
            return bits == 16 || bits == 32;
        default:
            return false;  // JPEG, PNG and anything unknown
    }
}

constexpr const char* kCutShort = "cut short";

// The most bytes of headers and masks there are before a palette.
constexpr std::size_t kMostHeaderBytes = kFileHeaderBytes + 124 + 16;

// The layout, or nothing with why in `why`. `b` is the start of the file, up
// to its pixel offset and at least kMostHeaderBytes where the file is as long,
// and `file_bytes` its size.
std::optional<Layout> read_layout(std::span<const std::uint8_t> b, std::uint64_t file_bytes, std::string& why) {
    const auto refuse = [&why](std::string reason) {
        why = std::move(reason);
        return std::nullopt;
    };
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') return refuse("not a BMP");
    if (b.size() < kFileHeaderBytes + 4) return refuse(kCutShort);
    const std::uint64_t pixel_offset = u32_at(b, 10);
    const std::uint32_t info_bytes = u32_at(b, kFileHeaderBytes);
    Kind kind = Kind::Windows;
    switch (info_bytes) {
        case kCoreHeaderBytes:  // OS/2 1.x
            kind = Kind::Core;
            break;
        case kOs2ShortHeaderBytes:  // OS/2 2.x, only the fields up to the bit count
        case kOs2HeaderBytes:       // OS/2 2.x, whole
            kind = Kind::Os2;
            break;
        case kInfoHeaderBytes:
        case 52:   // with red, green and blue masks
        case 56:   // and an alpha mask
        case 108:  // and colour-space data
        case 124:  // and a colour profile
            break;
        default:
            return refuse("an info header of " + std::to_string(info_bytes) + " bytes, of no kind the kit reads");
    }
    if (b.size() < kFileHeaderBytes + info_bytes) return refuse(kCutShort);

    const std::size_t h = kFileHeaderBytes;
    const bool core = kind == Kind::Core;
    Layout layout;
    std::uint32_t colours_used = 0;
    if (core) {
        layout.width = u16_at(b, h + 4);
        layout.height = u16_at(b, h + 6);
        layout.bits = u16_at(b, h + 10);
    } else {
        layout.width = std::int32_t(u32_at(b, h + 4));
        layout.height = std::int32_t(u32_at(b, h + 8));
        layout.bits = u16_at(b, h + 14);
        // The short OS/2 2.x header leaves out the fields from here on: no
        // compression, and no colour count.
        if (info_bytes > kOs2ShortHeaderBytes) {
            layout.compression = u32_at(b, h + 16);
            colours_used = u32_at(b, h + 32);
        }
    }
    if (layout.height < 0) {
        layout.top_down = true;
        layout.height = -layout.height;
    }
    if (std::string bounds = bounds_failure(layout.width, layout.height); !bounds.empty()) return refuse(bounds);
    if (!bits_valid(kind, layout.compression, layout.bits))
        return refuse(std::to_string(layout.bits) + " bits a pixel with compression " +
                      std::to_string(layout.compression) + ", which the kit does not read");
    const bool rle = layout.compression == kRle8 || layout.compression == kRle4;
    if (rle && layout.top_down) return refuse("run-length coded rows stored from the top");

    // Masks: inside headers of 52 bytes and more, else just after the 40 bytes.
    std::uint64_t palette_start = h + info_bytes;
    if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
        std::size_t masks_at = h + kInfoHeaderBytes;
        if (info_bytes == kInfoHeaderBytes) {
            palette_start += layout.compression == kAlphaBitFields ? 16 : 12;
            if (b.size() < palette_start) return refuse(kCutShort);
        }
        for (std::uint32_t& mask : layout.masks) {
            mask = u32_at(b, masks_at);
            masks_at += 4;
            if (!mask_is_run(mask) || (layout.bits == 16 && mask > 0xFFFF))
                return refuse("a channel mask that is not one run of bits within the pixel");
        }
    } else if (layout.bits == 16) {
        layout.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (layout.bits == 32) {
        layout.masks = {0xFF0000, 0x00FF00, 0x0000FF};
    }
    if (pixel_offset < palette_start) return refuse("its pixels start inside its headers");
    if (pixel_offset > file_bytes) return refuse(kCutShort);
    layout.pixel_offset = std::size_t(pixel_offset);

    if (layout.bits <= 8) {
        const std::uint64_t entry_bytes = core ? 3 : 4;
        const std::uint64_t most = std::uint64_t(1) << layout.bits;
        const std::uint64_t space = (pixel_offset - palette_start) / entry_bytes;
        std::uint64_t count = std::min(most, space);
        if (colours_used != 0) {
            if (colours_used > most) return refuse("more colours than its pixels can index");
            if (colours_used > space) return refuse("a palette that runs into its pixels");
            count = colours_used;
        }
        if (count == 0) return refuse("colour indexes with no palette");
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t at = std::size_t(palette_start + i * entry_bytes);  // blue, green, red
            layout.palette[i] = Pixel(b[at + 2]) << 16 | Pixel(b[at + 1]) << 8 | Pixel(b[at]);
        }
    }

    if (!rle) {
        // Within bounds, width × bits and row_bytes × height stay far below 2^63.
        layout.row_bytes = (std::uint64_t(layout.width) * layout.bits + 31) / 32 * 4;
        if (layout.row_bytes * std::uint64_t(layout.height) > file_bytes - layout.pixel_offset) return refuse(kCutShort);
    }
    return layout;
}

// A row of palette indexes, the first in each byte's high bits.
template <unsigned Bits>
void index_row(const std::uint8_t* row, std::size_t width, const std::array<Pixel, 256>& palette, Pixel* out) {
    constexpr unsigned kPerByte = 8 / Bits, kLow = (1u << Bits) - 1;
    std::size_t x = 0;
    for (; x + kPerByte <= width; x += kPerByte) {
        const unsigned byte = *row++;
        for (unsigned k = 0; k < kPerByte; ++k) out[x + k] = palette[byte >> (8 - Bits * (k + 1)) & kLow];
    }
    for (unsigned k = 0; x < width; ++x, ++k) out[x] = palette[*row >> (8 - Bits * (k + 1)) & kLow];
}

// Turns stored rows into colour values, one row at a time.
class RowDecoder {
public:
    explicit RowDecoder(const Layout& layout)
        : layout_(layout), red_(layout.masks[0]), green_(layout.masks[1]), blue_(layout.masks[2]),
          plain_32_(layout.bits == 32 && layout.masks == std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF}) {}

    void operator()(const std::uint8_t* row, Pixel* out) const {
        const std::size_t width = std::size_t(layout_.width);
        switch (layout_.bits) {
            case 1:
                index_row<1>(row, width, layout_.palette, out);
                break;
            case 4:
                index_row<4>(row, width, layout_.palette, out);
                break;
            case 8:
                index_row<8>(row, width, layout_.palette, out);
                break;
            case 16:
            case 32:
                for (std::size_t x = 0; x < width; ++x) {
                    const std::uint8_t* q = row + x * (layout_.bits / 8);
                    std::uint32_t p = std::uint32_t(q[0]) | std::uint32_t(q[1]) << 8;
                    if (layout_.bits == 32) p |= std::uint32_t(q[2]) << 16 | std::uint32_t(q[3]) << 24;
                    out[x] = plain_32_ ? (p & 0xFFFFFF) : red_(p) << 16 | green_(p) << 8 | blue_(p);
                }
                break;
            case 24:
                for (std::size_t x = 0; x < width; ++x)
                    out[x] = Pixel(row[3 * x + 2]) << 16 | Pixel(row[3 * x + 1]) << 8 | Pixel(row[3 * x]);
                break;
        }
    }

private:
    const Layout& layout_;
    const Channel red_, green_, blue_;
    const bool plain_32_;
};

// Hands the uncompressed rows to the sink from the top, read from the source a
// band of rows at a time: bands from the end of the pixels backward for rows
// stored from the bottom. False when a read gives fewer bytes than the rows
// (the file shrank, or a read failed).
bool stream_rows(Source& source, const Layout& layout, RowSink& sink, Pace& pace) {
    constexpr std::uint64_t kBandBytes = std::uint64_t(1) << 20;
    const std::int64_t height = layout.height;
    const std::int64_t band_rows = std::max<std::int64_t>(1, std::int64_t(kBandBytes / layout.row_bytes));
    std::vector<std::uint8_t> band(std::size_t(std::min(band_rows, height) * std::int64_t(layout.row_bytes)));
    std::vector<Pixel> out(std::size_t(layout.width));
    const RowDecoder decode(layout);
    std::int64_t first = 0, count = 0;  // the stored rows in the band
    sink.begin(int(layout.width), int(height));
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t stored = layout.top_down ? y : height - 1 - y;
        if (stored < first || stored >= first + count) {
            first = layout.top_down ? stored : std::max<std::int64_t>(0, stored - band_rows + 1);
            count = std::min(band_rows, height - first);
            const std::size_t bytes = std::size_t(count) * std::size_t(layout.row_bytes);
            if (source.read_at(layout.pixel_offset + std::uint64_t(first) * layout.row_bytes,
                               std::span(band).first(bytes)) < bytes)
                return false;
        }
        decode(band.data() + std::size_t(stored - first) * std::size_t(layout.row_bytes), out.data());
        sink.row(out.data());
        pace.row(out.size());
    }
    return true;
}

// Runs of 8-bit or 4-bit indexes from the bottom row up, into `out` (the
// picture's pixels, rows from the top), or only checked when `out` is null.
// A run, an absolute run or a delta that reaches past the end of its row draws
// up to the row's end, and nothing is drawn past the top of the picture, as
// other decoders clip them: writers that code whole padded rows end the rows
// of a width that is not a multiple of 4 with a run into the padding. Each
// step reads at least two bytes and draws at most 255 pixels, so the work is
// bounded by the stream; it is counted at the pace, a step as a pixel beside
// those it draws. False when the stream is cut short: it ends inside an
// escape, or before it covers the picture (an end of picture, the last row
// written to its end, or a move past it).
bool decode_runs(std::span<const std::uint8_t> s, const Layout& layout, Pixel* out, Pace& pace) {
    const bool four = layout.compression == kRle4;
    const std::int64_t w = layout.width, h = layout.height;
    std::int64_t x = 0, y = 0;  // y counts rows from the bottom, up to h
    std::size_t at = 0;
    // The first `count` indexes that index(k) gives, from (x, y), clipped.
    auto put = [&](unsigned count, auto index) {
        const std::int64_t n = y < h ? std::min<std::int64_t>(count, w - x) : 0;
        if (out != nullptr)
            for (std::int64_t k = 0; k < n; ++k)
                out[std::size_t((h - 1 - y) * w + x + k)] = layout.palette[index(unsigned(k))];
        x = std::min<std::int64_t>(x + count, w);
        pace.work(std::size_t(n));
    };
    for (;;) {
        pace.work(1);
        if (s.size() - at < 2) return y == h || (y == h - 1 && x == w);
        const unsigned count = s[at], value = s[at + 1];
        at += 2;
        if (count > 0) {  // count pixels of one index, or of two alternating
            put(count, [&](unsigned k) { return four ? (k % 2 ? value & 0xF : value >> 4) : value; });
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                y = std::min<std::int64_t>(y + 1, h);
                break;
            case 1:  // end of picture
                return true;
            case 2:  // move right and up
                if (s.size() - at < 2) return false;
                x = std::min<std::int64_t>(x + s[at], w);
                y = std::min<std::int64_t>(y + s[at + 1], h);
                at += 2;
                break;
            default: {  // `value` indexes as they are, padded to 16 bits
                const std::size_t bytes = four ? (value + 1) / 2 : value;
                const std::size_t padded = (bytes + 1) / 2 * 2;
                if (s.size() - at < padded) return false;
                const std::uint8_t* indexes = s.data() + at;
                put(value, [&](unsigned k) {
                    const unsigned byte = indexes[four ? k / 2 : k];
                    return four ? (k % 2 ? byte & 0xF : byte >> 4) : byte;
                });
                at += padded;
            }
        }
    }
}

}  // namespace

Outcome decode_bmp(Source& source, const DecodeOptions& options, RowSink& sink) {
    Pace pace(&options.progress);
    // The headers say where the pixels are: up to there, and the headers
    // whole where the pixels start inside them (which refuses the file).
    std::uint8_t file_header[kFileHeaderBytes] = {};
    const std::size_t n = source.read_at(0, file_header);
    const std::uint64_t pixel_offset = n == kFileHeaderBytes ? u32_at(file_header, 10) : 0;
    const std::uint64_t head = std::min(std::max<std::uint64_t>(pixel_offset, kMostHeaderBytes), source.size());
    std::vector<std::uint8_t> bytes = read_start(source, head, pace);
    if (bytes.size() < head) return failed(ran_out(source));  // a read failed, or the file shrank
    std::string why;
    const std::optional<Layout> layout = read_layout(bytes, source.size(), why);
    if (!layout) return failed(why == kCutShort ? ran_out(source) : why);
    const bool rle = layout->compression == kRle8 || layout->compression == kRle4;
    // Uncompressed rows are read a band at a time, from the top row's on.
    if (!rle) return stream_rows(source, *layout, sink, pace) ? Outcome{} : failed(ran_out(source));
    // Run-length coded rows come from the bottom up and may skip pixels: the
    // stream is read whole and the picture put together first. A stream of a
    // few bytes may name a picture of any size within the bounds; it is
    // checked whole before the picture is allocated.
    bytes = read_all(source, pace);
    if (bytes.size() < layout->pixel_offset) return failed(ran_out(source));  // the file shrank
    const auto stream = std::span(bytes).subspan(layout->pixel_offset);
    if (!decode_runs(stream, *layout, nullptr, pace)) return failed(ran_out(source));
    Picture picture;
    picture.width = int(layout->width);
    picture.height = int(layout->height);
    assign(picture.pixels, std::size_t(layout->width * layout->height), 0, pace);  // skipped pixels stay black
    decode_runs(stream, *layout, picture.pixels.data(), pace);
    bytes = {};  // the file's bytes go before the picture is drawn
    sink.take(std::move(picture), pace);
    return {};
}

}  // namespace graphics::picture
