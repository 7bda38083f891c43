// PNG decoding through libpng. Every kind of PNG comes out as 8-bit RGB:
// palettes and grey expanded, 16-bit channels scaled to 8 with rounding (so
// 0xFFFF is 0xFF), alpha and transparency (tRNS) dropped rather than composited,
// interlaced pictures put together. Gamma, colour profiles and sRGB chunks are
// not applied: the stored values are drawn.
#include <png.h>

#include <csetjmp>
#include <new>

#include "decoders.h"

namespace graphics::picture {

namespace {

// Ancillary chunks are kept only up to this many, and none, compressed text
// and profiles included, may take more memory than kMaxChunkBytes.
constexpr png_uint_32 kMaxCachedChunks = 128;
constexpr png_alloc_size_t kMaxChunkBytes = 8 << 20;

struct Reader {
    std::span<const std::uint8_t> bytes;
    const std::function<void()>& progress;
    std::size_t at = 0;
    std::uint32_t rows = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (count > reader->bytes.size() - reader->at) png_error(png, "cut short");
    std::copy_n(reader->bytes.data() + reader->at, count, out);
    reader->at += count;
}

// Called after each row of each pass.
void on_row(png_structp png, png_uint_32, int) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (++reader->rows % kProgressRows == 0 && reader->progress) reader->progress();
}

void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Decodes into `out`, whose rows `rows` points at; false on any failure. The
// function that calls setjmp keeps no locals that need destroying.
bool decode_into(png_structp png, png_infop info, Reader& reader, Picture& out, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, read_bytes);
    png_set_read_status_fn(png, on_row);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (!within_bounds(width, height)) return false;
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_scale_16(png);
    png_set_strip_alpha(png);
    // B, G, R and a zero byte are a little-endian 0x00RRGGBB.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) return false;

    out.width = int(width);
    out.height = int(height);
    out.pixels.resize(std::size_t(width) * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + std::size_t(y) * width);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);  // up to the end chunk: a file cut short fails here
    return true;
}

}  // namespace

std::optional<Picture> decode_png(std::span<const std::uint8_t> bytes, const std::function<void()>& progress) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "B, G, R, 0 is read as 0x00RRGGBB");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    Reader reader{bytes, progress};
    Picture picture;
    std::vector<png_bytep> rows;
    bool ok = false;
    try {
        ok = info != nullptr && decode_into(png, info, reader, picture, rows);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (!ok) return std::nullopt;
    return picture;
}

}  // namespace graphics::picture
