// PNG decoding through libpng. Every kind of PNG comes out as 8-bit RGB:
// palettes and grey expanded, 16-bit channels scaled to 8 with rounding (so
// 0xFFFF is 0xFF), alpha and transparency (tRNS) dropped rather than composited,
// interlaced pictures put together. Gamma, colour profiles and sRGB chunks are
// not applied: the stored values are drawn. The file is read from its source
// as libpng asks for it, and the rows of a picture that is not interlaced are
// handed over one by one.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <new>

#include "decoders.h"

namespace graphics::picture {

namespace {

struct Reader {
    SourceReader source;
    Pace pace;
    std::size_t width = 0;  // of the picture's rows
    bool ran_out = false;
    char message[128] = {};  // libpng's reason for an error
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (reader->source.read({out, count}) < count) {
        reader->ran_out = true;
        png_error(png, "cut short");
    }
}

// Called after each row of each pass (libpng skips the call for the rows a
// pass leaves alone), its work counted as a whole row's.
void on_row(png_structp png, png_uint_32, int) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    reader->pace.row(reader->width);
}

void on_error(png_structp png, png_const_charp message) {
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message);
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// Decodes into the sink: row by row through `row`, or, interlaced, whole into
// `whole` through `rows`. False on any failure, with why in `why` unless
// libpng said it. The function that calls setjmp keeps no locals that need
// destroying.
bool decode_into(png_structp png, png_infop info, Reader& reader, RowSink& sink, std::vector<Pixel>& row,
                 Picture& whole, std::vector<png_bytep>& rows, std::string& why) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, read_bytes);
    png_set_read_status_fn(png, on_row);
    // Any size a PNG may have passes libpng's own check (whose refusal says
    // only "Invalid IHDR data"), to be refused here with the size before
    // anything is allocated for it.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_cache_max(png, limits::kMaxPngChunks);
    png_set_chunk_malloc_max(png, limits::kMaxPngChunkBytes);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (std::string bounds = bounds_failure(width, height); !bounds.empty()) {
        why = std::move(bounds);
        return false;
    }
    reader.width = width;
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_scale_16(png);
    png_set_strip_alpha(png);
    // B, G, R and a zero byte are a little-endian 0x00RRGGBB.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        why = "an unexpected row layout";
        return false;
    }

    if (passes == 1) {
        sink.begin(int(width), int(height));
        row.resize(width);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(row.data()), nullptr);
            sink.row(row.data());
        }
    } else {
        // Each pass fills rows all over the picture.
        whole.width = int(width);
        whole.height = int(height);
        assign(whole.pixels, std::size_t(width) * height, 0, reader.pace);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(whole.pixels.data() + std::size_t(y) * width);
        png_read_image(png, rows.data());
    }
    png_read_end(png, nullptr);  // up to the end chunk: a file cut short fails here
    return true;
}

}  // namespace

Outcome decode_png(Source& source, const DecodeOptions& options, RowSink& sink) {
    static_assert(std::endian::native == std::endian::little, "B, G, R, 0 is read as 0x00RRGGBB");
    Reader reader{SourceReader(source), Pace(&options.progress)};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    if (png == nullptr) return failed("not enough memory to decode it");
    png_infop info = png_create_info_struct(png);
    std::vector<Pixel> row;
    Picture whole;
    std::vector<png_bytep> rows;
    std::string why;
    bool ok = false;
    try {
        if (info == nullptr) throw std::bad_alloc();
        ok = decode_into(png, info, reader, sink, row, whole, rows, why);
    } catch (const std::bad_alloc&) {
        why = "not enough memory to decode it";
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (!ok) return failed(reader.ran_out ? ran_out(source) : why.empty() ? reader.message : why);
    if (!whole.pixels.empty()) {
        rows = {};
        sink.take(std::move(whole), reader.pace);
    }
    return {};
}

}  // namespace graphics::picture
