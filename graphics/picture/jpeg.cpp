// JPEG decoding through libjpeg-turbo's libjpeg API, reduced while decoding
// (DCT scaling) when the picture is larger than the size it will be drawn at,
// read from its source a little at a time and handed over row by row as
// libjpeg produces the rows.
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "decoders.h"

namespace graphics::picture {

namespace {

// Bytes read from the source at a time.

// What ended a decode that failed: libjpeg's own message, or the kit's reason.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Ends the decode with `reason`: back to the setjmp in decode_into, whose
// frame keeps no locals that need destroying.
[[noreturn]] void fail(j_common_ptr info, const char* reason) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "%s", reason);
    std::longjmp(errors->jump, 1);
}

// libjpeg reports fatal errors through error_exit, which must not return.
// Its words on memory become the kit's: a request past the kit's bound on
// libjpeg's memory (limits::kMaxJpegMemory, reached by a progressive picture,
// which is held whole) asks for a backing store, of which there is none.
[[noreturn]] void on_fatal(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    switch (info->err->msg_code) {
        case JERR_NO_BACKING_STORE:
            std::snprintf(message, sizeof message, "more than the %ld MiB libjpeg may take to decode it",
                          limits::kMaxJpegMemory >> 20);
            break;
        case JERR_OUT_OF_MEMORY:
            std::snprintf(message, sizeof message, "not enough memory to decode it");
            break;
        default:
            (*info->err->format_message)(info, message);
    }
    fail(info, message);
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
    char too_many_scans[64];
};

void on_progress(j_common_ptr info) {
    auto* manager = reinterpret_cast<ProgressManager*>(info->progress);
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > limits::kMaxJpegScans)
        fail(info, manager->too_many_scans);
    if (*manager->progress) (*manager->progress)();
}

// Reads the source through a small buffer. The end of the bytes before the
// end of the picture is an error, not the end marker libjpeg's own sources
// make up.
struct SourceManager {
    jpeg_source_mgr base;
    Source* source;
    std::uint64_t at;  // the offset of the next read
    bool ran_out;
    JOCTET buffer[kReadBytes];
};

void source_init(j_decompress_ptr) {}
void source_term(j_decompress_ptr) {}

boolean source_fill(j_decompress_ptr cinfo) {
    auto* manager = reinterpret_cast<SourceManager*>(cinfo->src);
    const std::size_t n = manager->source->read_at(manager->at, manager->buffer);
    if (n == 0) {
        manager->ran_out = true;
        fail(reinterpret_cast<j_common_ptr>(cinfo), "cut short");
    }
    manager->at += n;
    manager->base.next_input_byte = manager->buffer;
    manager->base.bytes_in_buffer = n;
    return TRUE;
}

// Skips within the buffer, and past it by moving the offset of the next read.
void source_skip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* manager = reinterpret_cast<SourceManager*>(cinfo->src);
    jpeg_source_mgr& base = manager->base;
    const auto skip = std::size_t(count);
    if (skip <= base.bytes_in_buffer) {
        base.next_input_byte += skip;
        base.bytes_in_buffer -= skip;
        return;
    }
    manager->at += skip - base.bytes_in_buffer;
    base.bytes_in_buffer = 0;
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

// Turns a row of C, M, Y, K bytes into colour values in place. Files without
// Adobe's marker are read as Adobe's are, inverted, as ImageMagick and Pillow
// read them: the writers that leave the marker out store the values so, and
// no kind of file is known to store them plain.
void cmyk_to_rgb(Pixel* row, JDIMENSION width) {
    auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
    for (JDIMENSION x = 0; x < width; ++x) {
        const unsigned c = bytes[4 * x], m = bytes[4 * x + 1], y = bytes[4 * x + 2], k = bytes[4 * x + 3];
        row[x] = light(c, k) << 16 | light(m, k) << 8 | light(y, k);
    }
}

// Decodes into the sink; false on any failure, with why in `why` unless
// libjpeg or the source said it. `cinfo` is created and destroyed by the
// caller; `row` is the caller's buffer for one row.
bool decode_into(jpeg_decompress_struct& cinfo, ErrorManager& errors, ProgressManager& progress,
                 SourceManager& source, const DecodeOptions& options, RowSink& sink, std::vector<Pixel>& row,
                 std::string& why) {
    if (setjmp(errors.jump)) return false;

    jpeg_create_decompress(&cinfo);  // clears everything but the error manager
    cinfo.mem->max_memory_to_use = limits::kMaxJpegMemory;
    cinfo.src = &source.base;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        why = "no picture in it";
        return false;
    }
    if (std::int64_t(cinfo.image_width) * cinfo.image_height > limits::kMaxJpegSourcePixels) {
        why = std::to_string(cinfo.image_width) + " × " + std::to_string(cinfo.image_height) + ", more than " +
              std::to_string(limits::kMaxJpegSourcePixels >> 20) + " megapixels before its reduction";
        return false;
    }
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
            why = "a colour space the kit does not draw";
            return false;
    }
    cinfo.scale_num = scale_eighths(cinfo.image_width, cinfo.image_height, options);
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    if (std::string bounds = bounds_failure(cinfo.output_width, cinfo.output_height); !bounds.empty()) {
        why = std::move(bounds);
        return false;
    }
    if (cinfo.output_components != 4) {
        why = "an unexpected number of channels";
        return false;
    }
    sink.begin(int(cinfo.output_width), int(cinfo.output_height));
    row.resize(cinfo.output_width);

    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        auto* samples = reinterpret_cast<JSAMPROW>(row.data());
        if (jpeg_read_scanlines(&cinfo, &samples, 1) != 1) {
            why = "a row that would not decode";
            return false;
        }
        if (cmyk) cmyk_to_rgb(row.data(), cinfo.output_width);
        sink.row(row.data());  // the pad byte of BGRX comes out as 0xFF
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

Outcome decode_jpeg(Source& source, const DecodeOptions& options, RowSink& sink) {
    static_assert(std::endian::native == std::endian::little, "BGRX output is read as 0x00RRGGBB");
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_fatal;
    errors.base.emit_message = on_message;
    ProgressManager progress{{}, &options.progress, {}};
    std::snprintf(progress.too_many_scans, sizeof progress.too_many_scans, "more than %d scans",
                  limits::kMaxJpegScans);
    progress.base.progress_monitor = on_progress;
    std::unique_ptr<SourceManager> manager;
    std::vector<Pixel> row;
    std::string why;
    bool ok = false;
    try {
        manager = std::make_unique<SourceManager>();
        manager->source = &source;
        manager->base.init_source = source_init;
        manager->base.fill_input_buffer = source_fill;
        manager->base.skip_input_data = source_skip;
        manager->base.resync_to_restart = jpeg_resync_to_restart;
        manager->base.term_source = source_term;
        ok = decode_into(cinfo, errors, progress, *manager, options, sink, row, why);
    } catch (const std::bad_alloc&) {
        why = "not enough memory to decode it";
    }
    jpeg_destroy_decompress(&cinfo);
    if (ok) return {};
    if (manager && manager->ran_out) return failed(ran_out(source));
    return failed(why.empty() ? errors.message : why);
}

}  // namespace graphics::picture
