// JPEG decoding through libjpeg-turbo's libjpeg API, reduced while decoding
// (DCT scaling) when the picture is larger than the size it will be drawn at.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "picture_decoders.h"

namespace graphics::picture {

namespace {

// Working memory the decoder may take, besides the output picture.
constexpr long kMaxDecoderMemory = 256L << 20;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg reports fatal errors through error_exit, which must not return, so we
// longjmp back to the decode; the function that calls setjmp keeps no locals
// that need destroying.
[[noreturn]] void on_fatal(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Corrupt-data warnings would go to standard error; an unreadable picture is
// silent.
void on_message(j_common_ptr) {}

struct ProgressManager {
    jpeg_progress_mgr base;
    const std::function<void()>* progress;
};

void on_progress(j_common_ptr info) {
    auto* manager = reinterpret_cast<ProgressManager*>(info->progress);
    if (*manager->progress) (*manager->progress)();
}

// The smallest scale M/8 at which the decoded picture still covers the target
// in both directions; 8/8 when there is no target or the picture is smaller.
unsigned scale_eighths(JDIMENSION width, JDIMENSION height, const DecodeOptions& options) {
    if (options.target_width <= 0 || options.target_height <= 0) return 8;
    for (unsigned m = 1; m < 8; ++m) {
        // libjpeg rounds scaled sizes up: ceil(size × m / 8).
        const std::int64_t w = (std::int64_t(width) * m + 7) / 8;
        const std::int64_t h = (std::int64_t(height) * m + 7) / 8;
        if (w >= options.target_width && h >= options.target_height) return m;
    }
    return 8;
}

// Decodes into `out`; false on any failure. `cinfo` is created and destroyed by
// the caller.
bool decode_into(jpeg_decompress_struct& cinfo, ErrorManager& errors, ProgressManager& progress,
                 std::span<const std::uint8_t> bytes, const DecodeOptions& options, Picture& out) {
    if (setjmp(errors.jump)) return false;

    jpeg_create_decompress(&cinfo);  // clears everything but the error manager
    cinfo.progress = &progress.base;
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;

    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            break;
        default:
            return false;  // CMYK and YCCK have no RGB output in libjpeg
    }
    // BGRX lays the bytes out as a little-endian 0xXXRRGGBB value.
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.scale_num = scale_eighths(cinfo.image_width, cinfo.image_height, options);
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    if (!within_bounds(cinfo.output_width, cinfo.output_height)) return false;

    out.width = int(cinfo.output_width);
    out.height = int(cinfo.output_height);
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 0);

    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        auto* row = reinterpret_cast<JSAMPROW>(out.pixels.data() + std::size_t(cinfo.output_scanline) * out.width);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

std::optional<Picture> decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "BGRX output is read as 0x00RRGGBB");
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_fatal;
    errors.base.output_message = on_message;
    ProgressManager progress{{}, &options.progress};
    progress.base.progress_monitor = on_progress;

    Picture picture;
    const bool ok = decode_into(cinfo, errors, progress, bytes, options, picture);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) return std::nullopt;
    for (Pixel& p : picture.pixels) p &= raster::kColourBits;  // the pad byte comes out as 0xFF
    return picture;
}

}  // namespace graphics::picture
