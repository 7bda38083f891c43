// BMP decoding through SDL2's loader. SDL trusts the dimensions in a file's
// header and allocates for them, so the header is checked here first: its
// dimensions must be within the kit's bounds and, for uncompressed pixels, the
// file must hold every row it promises.
#include <SDL.h>

#include <cstring>
#include <memory>

#include "picture_decoders.h"

namespace graphics::picture {

namespace {

std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t read_u16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

bool header_is_sound(std::span<const std::uint8_t> b) {
    if (b.size() < kFileHeaderBytes + 12) return false;
    const std::uint32_t pixel_offset = read_u32(b, 10);
    const std::uint32_t info_size = read_u32(b, kFileHeaderBytes);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = kRgb;
    if (info_size == 12) {  // OS/2 1.x: 16-bit sizes
        width = read_u16(b, kFileHeaderBytes + 4);
        height = read_u16(b, kFileHeaderBytes + 6);
        bits = read_u16(b, kFileHeaderBytes + 10);
    } else if (info_size >= 40 && info_size <= 124) {
        if (b.size() < kFileHeaderBytes + 40) return false;
        width = std::int32_t(read_u32(b, kFileHeaderBytes + 4));
        height = std::int32_t(read_u32(b, kFileHeaderBytes + 8));
        bits = read_u16(b, kFileHeaderBytes + 14);
        compression = read_u32(b, kFileHeaderBytes + 16);
    } else {
        return false;
    }
    if (height < 0) height = -height;  // top-down rows
    if (!within_bounds(width, height)) return false;
    switch (bits) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    if (compression == kRle8 || compression == kRle4) return pixel_offset < b.size();
    if (compression != kRgb && compression != kBitFields) return false;
    const std::uint64_t row_bytes = (std::uint64_t(width) * bits + 31) / 32 * 4;
    return std::uint64_t(pixel_offset) + row_bytes * std::uint64_t(height) <= b.size();
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace

std::optional<Picture> decode_bmp(std::span<const std::uint8_t> bytes) {
    if (!header_is_sound(bytes)) return std::nullopt;
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (stream == nullptr) return std::nullopt;
    const Surface loaded{SDL_LoadBMP_RW(stream, 1)};
    if (!loaded) return std::nullopt;
    // RGB888 is SDL's name for 32-bit 0x00RRGGBB; any alpha is dropped here.
    const Surface rgb{SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB888, 0)};
    if (!rgb || !within_bounds(rgb->w, rgb->h)) return std::nullopt;

    Picture picture;
    picture.width = rgb->w;
    picture.height = rgb->h;
    picture.pixels.resize(std::size_t(rgb->w) * std::size_t(rgb->h));
    for (int y = 0; y < rgb->h; ++y) {
        const auto* src = static_cast<const std::uint8_t*>(rgb->pixels) + std::size_t(y) * std::size_t(rgb->pitch);
        Pixel* dst = picture.pixels.data() + std::size_t(y) * std::size_t(rgb->w);
        std::memcpy(dst, src, std::size_t(rgb->w) * sizeof(Pixel));
        for (int x = 0; x < rgb->w; ++x) dst[x] &= raster::kColourBits;
    }
    return picture;
}

}  // namespace graphics::picture
