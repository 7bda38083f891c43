// JPEG decoding through libjpeg-turbo's libjpeg API, reduced while decoding
// (DCT scaling) when the picture is larger than the size it will be drawn at,
// and handed over row by row as libjpeg produces the rows.
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "decoders.h"

namespace graphics::picture {

namespace {

// Working memory the decoder may take. A progressive file (or a sequential one
// in several scans) is held whole as coefficients while it decodes, whatever
// the reduction: two bytes per sample, so 300 MB for a 50-megapixel photo with
// full-resolution colour (4:4:4), less with subsampled colour. Past this the
// decode fails, as libjpeg has no backing store here.
constexpr long kMaxDecoderMemory = 320L << 20;

// The largest photo decoded at all, counted before reduction: 256 megapixels,
// 16384 × 16384. A frame header may claim up to 65535 × 65535; such a size is
// refused before anything is allocated for it.
constexpr std::int64_t kMaxSourcePixels = std::int64_t(1) << 28;

// Each scan of a progressive file passes over the whole picture, and a file
// can hold very many nearly empty scans. Usual encoders write about ten.
constexpr int kMaxScans = 200;

// Bytes read from a file at a time.
constexpr std::size_t kReadBytes = 32 * 1024;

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

// Nothing goes to standard error. A warning means libjpeg made up for damaged
// or missing data (a file cut short, a corrupt entropy-coded segment, a broken
// restart sequence, an impossible progression), and such a picture is not
// drawn; only the warnings that leave the picture data whole are let through.
void on_message(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    switch (info->err->msg_code) {
        case JWRN_EXTRANEOUS_DATA:  // stray bytes before a marker, skipped
        case JWRN_JFIF_MAJOR:       // a JFIF version from the future
        case JWRN_ADOBE_XFORM:      // an unknown Adobe transform code
        case JWRN_BOGUS_ICC:        // a broken colour profile, which is ignored anyway
            return;
        default:
            on_fatal(info);
    }
}

struct ProgressManager {
    jpeg_progress_mgr base;
    const std::function<void()>* progress;
};

void on_progress(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        on_fatal(info);
    auto* manager = reinterpret_cast<ProgressManager*>(info->progress);
    if (*manager->progress) (*manager->progress)();
}

// A source that reads an open file through a small buffer. The end of the file
// before the end of the picture is an error, not the end marker libjpeg's own
// sources make up.
struct FileSource {
    jpeg_source_mgr base;
    int fd;
    JOCTET buffer[kReadBytes];
};

void source_init(j_decompress_ptr) {}
void source_term(j_decompress_ptr) {}

boolean source_fill(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    ssize_t n;
    do {
        n = ::read(source->fd, source->buffer, sizeof source->buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) on_fatal(reinterpret_cast<j_common_ptr>(cinfo));
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = std::size_t(n);
    return TRUE;
}

void source_skip(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* source = cinfo->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        source_fill(cinfo);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= std::size_t(count);
    }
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

// One channel of ink over paper: both values stored as Adobe's applications
// write them, inverted (255 is no ink), so their product is the light left.
std::uint32_t light(unsigned ink, unsigned black) { return (ink * black + 127) / 255; }

// Turns a row of C, M, Y, K bytes into colour values in place.
void cmyk_to_rgb(Pixel* row, JDIMENSION width, bool inverted) {
    auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
    const unsigned flip = inverted ? 0 : 255;
    for (JDIMENSION x = 0; x < width; ++x) {
        const unsigned c = bytes[4 * x] ^ flip, m = bytes[4 * x + 1] ^ flip, y = bytes[4 * x + 2] ^ flip;
        const unsigned k = bytes[4 * x + 3] ^ flip;
        row[x] = light(c, k) << 16 | light(m, k) << 8 | light(y, k);
    }
}

// Decodes into the sink; false on any failure. `cinfo` is created and destroyed
// by the caller; `row` is the caller's buffer for one row.
bool decode_into(jpeg_decompress_struct& cinfo, ErrorManager& errors, ProgressManager& progress,
                 FileSource* file, const JpegInput& input, const DecodeOptions& options, RowSink& sink,
                 std::vector<Pixel>& row) {
    if (setjmp(errors.jump)) return false;

    jpeg_create_decompress(&cinfo);  // clears everything but the error manager
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    if (file != nullptr) {
        cinfo.src = &file->base;
    } else {
        jpeg_mem_src(&cinfo, input.bytes.data(), static_cast<unsigned long>(input.bytes.size()));
    }
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (std::int64_t(cinfo.image_width) * cinfo.image_height > kMaxSourcePixels) return false;
    cinfo.progress = &progress.base;

    bool cmyk = false;
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            // BGRX lays the bytes out as a little-endian 0xXXRRGGBB value.
            cinfo.out_color_space = JCS_EXT_BGRX;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;  // libjpeg turns YCCK into CMYK
            cmyk = true;
            break;
        default:
            return false;
    }
    cinfo.scale_num = scale_eighths(cinfo.image_width, cinfo.image_height, options);
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    if (!within_bounds(cinfo.output_width, cinfo.output_height) || cinfo.output_components != 4) return false;
    if (!sink.begin(int(cinfo.output_width), int(cinfo.output_height))) return false;
    row.resize(cinfo.output_width);

    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        auto* samples = reinterpret_cast<JSAMPROW>(row.data());
        if (jpeg_read_scanlines(&cinfo, &samples, 1) != 1) return false;
        if (cmyk) cmyk_to_rgb(row.data(), cinfo.output_width, cinfo.saw_Adobe_marker);
        sink.row(row.data());  // the pad byte of BGRX comes out as 0xFF
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

bool decode_jpeg(const JpegInput& input, const DecodeOptions& options, RowSink& sink) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "BGRX output is read as 0x00RRGGBB");
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_fatal;
    errors.base.emit_message = on_message;
    ProgressManager progress{{}, &options.progress};
    progress.base.progress_monitor = on_progress;
    std::unique_ptr<FileSource> file;
    std::vector<Pixel> row;
    bool ok = false;
    try {
        if (input.fd >= 0) {
            file = std::make_unique<FileSource>();
            file->fd = input.fd;
            file->base.init_source = source_init;
            file->base.fill_input_buffer = source_fill;
            file->base.skip_input_data = source_skip;
            file->base.resync_to_restart = jpeg_resync_to_restart;
            file->base.term_source = source_term;
        }
        ok = decode_into(cinfo, errors, progress, file.get(), input, options, sink, row);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace graphics::picture
