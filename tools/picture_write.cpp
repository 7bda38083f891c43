// BMP is written by hand (it is a header and rows); JPEG through libjpeg, PNG
// through libpng, GIF through giflib.
#include "picture_write.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace pictures {

namespace {

// Low byte first, the order BMP keeps its numbers in: 0x0B13 is appended as 13 0B. The casts drop
// whatever lies above 16 bits.
void put_u16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
// The low half goes before the high half, so 2835 (0x0B13) becomes 13 0B 00 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

}  // namespace

// Palette depths write each pixel as its index from the map built here, the deeper ones write the
// colour itself. A depth the switch does not know throws when the first pixel reaches it.
std::vector<std::uint8_t> encode_bmp(const Image& image, const BmpOptions& options) {
    const int bits = options.bits;
    std::vector<std::uint32_t> palette;
    std::map<std::uint32_t, std::uint8_t> index;
    // Entries are numbered as colours first appear, up to 2^bits of them: at 1 bit a third colour
    // throws. The whole 32-bit value is the key, so pixels that differ only in the top byte take
    // separate entries.
    if (bits <= 8) {
        for (std::uint32_t p : image.pixels) {
            if (index.count(p)) continue;
            if (palette.size() == (1u << bits)) throw std::invalid_argument("too many colours for the depth");
            index[p] = std::uint8_t(palette.size());
            palette.push_back(p);
        }
        // A two-colour picture keeps its darker colour at index 0, as paint
        // programs save masks.
        if (bits == 1 && palette.size() == 2 && palette[0] > palette[1]) {
            // The rows are written from the map, so it has to change along with the palette. A
            // picture that starts white and then has black arrives as white 0, black 1 and leaves
            // as black 0, white 1.
            std::swap(palette[0], palette[1]);
            index[palette[0]] = 0;
            index[palette[1]] = 1;
        }
        // Fills the table up with black, so that 8 bits always gives 256 entries and pixels that
        // start at byte 54 + 1024 = 1078. It has to follow the swap, which would otherwise take
        // the filler of a one-colour picture for a second colour. Above 8 bits the palette stays
        // empty.
        palette.resize(std::size_t(1) << bits);
    }
    // BMP rows are padded to a multiple of 4 bytes. At 24 bits a width of 159 is 3816 bits: (3816
    // + 31) / 32 = 120, times 4 is 480 bytes for 477 of pixels.
    const std::uint32_t row_bytes = (std::uint32_t(image.width) * bits + 31) / 32 * 4;
    const std::uint32_t offset = 14 + 40 + std::uint32_t(palette.size()) * 4;
    const std::uint32_t data_bytes = row_bytes * std::uint32_t(image.height);

    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put_u32(out, offset + data_bytes);
    put_u32(out, 0);
    put_u32(out, offset);
    put_u32(out, 40);
    put_u32(out, std::uint32_t(image.width));
    put_u32(out, std::uint32_t(options.top_down ? -image.height : image.height));
    put_u16(out, 1);
    put_u16(out, unsigned(bits));
    put_u32(out, 0);  // no compression
    put_u32(out, data_bytes);
    put_u32(out, 2835);  // 72 dots per inch
    put_u32(out, 2835);
    put_u32(out, std::uint32_t(bits <= 8 ? palette.size() : 0));
    put_u32(out, 0);
    for (std::uint32_t c : palette) put_u32(out, c & 0xFFFFFF);  // B, G, R, 0

    for (int i = 0; i < image.height; ++i) {
        // Has to agree with the sign of the height in the header, or the picture would show upside
        // down. With a height of 54 stored from the bottom, the first row written is y = 53.
        const int y = options.top_down ? i : image.height - 1 - i;
        std::vector<std::uint8_t> row(row_bytes, 0);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            switch (bits) {
                case 1:
                    // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x80 >> 2 =
                    // 0x20 in byte 1. Index 0 leaves the zero the row was filled with.
                    if (index[p]) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
                    break;
                case 8:
                    row[std::size_t(x)] = index[p];
                    break;
                case 24:
                    row[std::size_t(x) * 3] = std::uint8_t(p);
                    row[std::size_t(x) * 3 + 1] = std::uint8_t(p >> 8);
                    row[std::size_t(x) * 3 + 2] = std::uint8_t(p >> 16);
                    break;
                case 32:
                    // Blue, green and red as at 24 bits, then the pixel's top byte exactly as it
                    // stands in the value.
                    for (int k = 0; k < 4; ++k) row[std::size_t(x) * 4 + k] = std::uint8_t(p >> (8 * k));
                    break;
                default:
                    throw std::invalid_argument("unsupported depth");
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<std::uint8_t> encode_jpeg(const Image& image, const JpegOptions& options) {
    // Grayscale wins over the choice of colours: with it set, no inks are written whatever
    // options.colours says.
    const bool inks = options.colours != JpegColours::YCbCr && !options.grayscale;
    const int channels = options.grayscale ? 1 : inks ? 4 : 3;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and replaces it as the file grows, so buffer and size can be
    // relied on only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = channels;
    cinfo.in_color_space = options.grayscale ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
    // Picks its defaults from in_color_space, which must be set by now, and overwrites the other
    // parameters, so every setting below has to come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // CMYK input is stored as CMYK by default, so YCCK has to be asked for. The call also sets the
    // Adobe marker flag, which is why the choice of marker comes on the next line and not before.
    if (options.colours == JpegColours::Ycck && inks) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (inks) cinfo.write_Adobe_marker = options.adobe_marker || options.colours == JpegColours::Ycck ? TRUE : FALSE;
    if (!inks && !options.grayscale) {
        // Component 0 is luminance. The two colour-difference components keep their default
        // factors of 1, so the ratio between them is exactly luma_across by luma_down.
        cinfo.comp_info[0].h_samp_factor = options.luma_across;
        cinfo.comp_info[0].v_samp_factor = options.luma_down;
    }
    cinfo.restart_interval = unsigned(options.restart_interval);
    // Installs a scan script of its own, which the script built below replaces when one is asked
    // for.
    if (options.progressive) jpeg_simple_progression(&cinfo);
    std::vector<jpeg_scan_info> scans;
    // With n = 1 each of the 63 AC coefficients gets a first scan for bit 1 and up, then one that
    // adds bit 0: 1 + 63 × 2 = 127 scans. Each scan names component 0 alone, hence grey only.
    // libjpeg is given a pointer into the vector, which therefore lives outside this block until
    // compression ends.
    if (options.coefficient_scans_from_bit >= 0) {
        scans.push_back({1, {0}, 0, 0, 0, 0});
        for (int k = 1; k < 64; ++k) {
            const int top = options.coefficient_scans_from_bit;
            scans.push_back({1, {0}, k, k, 0, top});
            // The last two numbers are the bit position already sent and the one this scan brings
            // it to, so each refinement must start where the previous scan stopped.
            for (int bit = top - 1; bit >= 0; --bit) scans.push_back({1, {0}, k, k, bit + 1, bit});
        }
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first row of pixels.
    if (options.camera_markers) {
        std::vector<JOCTET> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
        exif.resize(600, 0x55);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
        std::vector<JOCTET> profile(3000);
        for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = JOCTET(i * 7);
        jpeg_write_icc_profile(&cinfo, profile.data(), unsigned(profile.size()));
    }
    std::vector<std::uint8_t> row(std::size_t(image.width) * std::size_t(channels));
    // jpeg_write_scanlines advances next_scanline, so the library's own counter drives the loop,
    // one row a call.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            std::uint8_t* out = row.data() + std::size_t(x) * std::size_t(channels);
            if (options.grayscale) {
                // The lowest byte, blue, stands for the grey level; red and green are ignored.
                out[0] = std::uint8_t(p);
            } else if (inks) {
                // Stored inverted, each ink value is the light it leaves.
                const std::uint8_t v[4] = {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p),
                                           std::uint8_t(options.shade)};
                // The fourth value is the same for every pixel. With a shade of 128, a channel of
                // 200 is left with a light of about 200 × 128 / 255 = 100.
                std::copy_n(v, 4, out);
            } else {
                out[0] = std::uint8_t(p >> 16);
                out[1] = std::uint8_t(p >> 8);
                out[2] = std::uint8_t(p);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress releases libjpeg's own memory but not the output buffer, which is the
    // caller's to free once copied.
    std::free(buffer);
    return out;
}

// An existing file is replaced. After a failure the file may be left behind empty or cut short.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // An empty vector may have a null data pointer, so fwrite is skipped and an empty file counts
    // as written.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even when the write failed.
    // Its own result matters too, as buffered bytes may only reach the disk here.
    return std::fclose(f) == 0 && ok;
}

namespace {

// The picture's colours in the order they first appear, at most `limit`.
std::vector<std::uint32_t> colours_of(const Image& image, std::size_t limit, std::map<std::uint32_t, int>& index) {
    std::vector<std::uint32_t> palette;
    for (std::uint32_t p : image.pixels) {
        if (index.count(p)) continue;
        if (palette.size() == limit) throw std::invalid_argument("too many colours for a palette");
        // Map and palette are kept in step: palette[index[c]] is c for every colour found.
        index[p] = int(palette.size());
        palette.push_back(p);
    }
    return palette;
}

// libpng's write callback. The io pointer is the output vector that encode_png hands to
// png_set_write_fn.
void png_append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Memory needs no flushing, but with a null pointer libpng would use its default flush, which
// expects a FILE.
void png_flush_nothing(png_structp) {}
// libpng does not allow its error handler to return, so this leaves by an exception, which
// encode_png catches to release the structures and then passes on.
[[noreturn]] void png_fail(png_structp, png_const_charp message) { throw std::runtime_error(message); }

}  // namespace

std::vector<std::uint8_t> encode_png(const Image& image, const PngOptions& options) {
    const int depth = options.depth;
    const bool grey = options.colours == PngColours::Grey || options.colours == PngColours::GreyAlpha;
    const bool alpha = options.colours == PngColours::RgbAlpha || options.colours == PngColours::GreyAlpha;
    const bool palette = options.colours == PngColours::Palette;
    // Samples per pixel: 1 for grey or a palette index, 3 for RGB, and one more for alpha, so
    // GreyAlpha has 2 and RgbAlpha 4.
    const int channels = (grey ? 1 : palette ? 1 : 3) + (alpha ? 1 : 0);
    const int type = palette ? PNG_COLOR_TYPE_PALETTE
                     : grey  ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                             : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);

    std::map<std::uint32_t, int> index;
    std::vector<std::uint32_t> colours;
    // Done before any libpng structure exists, so a picture with too many colours throws with
    // nothing to release.
    if (palette) colours = colours_of(image, std::size_t(1) << depth, index);

    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, nullptr);
    png_infop info = png_create_info_struct(png);
    try {
        png_set_write_fn(png, &out, png_append, png_flush_nothing);
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), depth, type,
                     options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_color> entries;
        for (std::uint32_t c : colours)
            entries.push_back({png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
        if (palette) png_set_PLTE(png, info, entries.data(), int(entries.size()));
        const int top = (1 << depth) - 1;
        // Rounds v × top / 255 to the nearest level in whole numbers. At depth 2, top is 3: 127
        // gives (762 + 255) / 510 = 1 and 128 gives (768 + 255) / 510 = 2.
        const auto level = [top](std::uint32_t v) { return int((v & 0xFF) * unsigned(top) * 2 + 255) / 510; };
        png_byte no_alpha[1] = {0};
        png_color_16 key{};
        // One alpha value covers palette entry 0 only, which is the colour of the top-left pixel;
        // the entries after it stay opaque.
        if (options.transparency && palette) png_set_tRNS(png, info, no_alpha, 1, nullptr);
        if (options.transparency && !palette) {
            const std::uint32_t p = image.pixels.at(0);
            // The key is expressed in the file's sample range, not in 8 bits: at depth 16 a
            // channel of 0x80 becomes 0x8080, and grey below 8 bits goes through level.
            const auto wide = [depth](int v) { return png_uint_16(depth == 16 ? v * 257 : v); };
            key.gray = wide(grey && depth < 8 ? level(p) : int(p & 0xFF));
            key.red = wide(int(p >> 16 & 0xFF));
            key.green = wide(int(p >> 8 & 0xFF));
            key.blue = wide(int(p & 0xFF));
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
        if (options.gamma) png_set_gAMA(png, info, 1 / 4.5);
        // Writes the chunks that precede the pixels, so the palette, transparency and gamma must
        // all be set by now.
        png_write_info(png, info);
        if (depth == 16) png_set_swap(png);  // rows below are built little-endian

        // Rounded up to whole bytes: 5 palette pixels at depth 4 are 20 bits, which take 3 bytes.
        const std::size_t row_bytes = (std::size_t(image.width) * std::size_t(channels) * std::size_t(depth) + 7) / 8;
        // All rows are held at once because png_write_image takes the whole picture and makes the
        // interlacing passes itself. They start as zeros, since samples below 8 bits are merged in
        // with OR.
        std::vector<std::vector<png_byte>> rows(std::size_t(image.height), std::vector<png_byte>(row_bytes, 0));
        for (int y = 0; y < image.height; ++y) {
            png_byte* row = rows[std::size_t(y)].data();
            std::size_t sample = 0;
            // Stores the next sample of the row and moves on, so the order of the calls is the
            // order of the channels in the file.
            const auto put = [&](int v) {
                if (depth == 16) {
                    row[sample * 2] = png_byte(v);
                    row[sample * 2 + 1] = png_byte(v >> 8);
                } else if (depth == 8) {
                    row[sample] = png_byte(v);
                } else {
                    const std::size_t bit = sample * std::size_t(depth);
                    // The first sample takes the highest bits. At depth 2, sample 5 starts at bit
                    // 10: byte 1, shifted left by 8 - 2 - 2 = 4.
                    row[bit / 8] |= png_byte(v << (8 - depth - int(bit % 8)));
                }
                ++sample;
            };
            // Widens an 8-bit value to the depth: at 16 bits 0x12 becomes 0x1212, or 0x1205 with a
            // low_byte of 5.
            const auto channel = [&](std::uint32_t v) {
                if (depth == 16) put(options.low_byte < 0 ? int(v) * 257 : int(v) << 8 | options.low_byte);
                else put(int(v));
            };
            for (int x = 0; x < image.width; ++x) {
                const std::uint32_t p = image.at(x, y);
                if (palette) {
                    put(index[p]);
                } else if (grey) {
                    // level has already scaled the value to the depth, so it goes straight to put.
                    if (depth < 8) put(level(p));
                    else channel(p & 0xFF);
                } else {
                    channel(p >> 16 & 0xFF);
                    channel(p >> 8 & 0xFF);
                    channel(p & 0xFF);
                }
                // Made up from the position, wrapping at 256: x = 1, y = 0 gives 37, and x = 7, y
                // = 0 gives 259, stored as 3. It goes last, as PNG orders the channels.
                if (alpha) channel(std::uint32_t(x * 37 + y * 11) & 0xFF);
            }
        }
        std::vector<png_bytep> pointers;
        for (auto& r : rows) pointers.push_back(r.data());
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// giflib's output callback. UserData is the vector given to EGifOpen, and returning n reports
// every byte as written; a smaller count would be taken as an error.
int gif_append(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// Frees the colour map on every way out of the encoders, including the exceptions thrown when a
// giflib call fails.
struct GifColours {
    ColorMapObject* map;
    ~GifColours() { GifFreeMapObject(map); }
};

// A GIF file written into memory through giflib's sequential calls.
class GifWriter {
public:
    GifWriter() {
        int error = 0;
        gif = EGifOpen(&bytes_, gif_append, &error);
        if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
    }
    // giflib holds the address of bytes_ and the destructor closes gif, so a copy would share the
    // other's output and close the same file twice. Deleting these rules out moves as well.
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter() {
        // Reached with an open file only when close was not called, as when an exception unwinds.
        // The result is ignored because a destructor must not throw.
        if (gif != nullptr) EGifCloseFile(gif, nullptr);
    }
    // Throws when a call failed.
    void check(int result) const {
        if (result == GIF_ERROR) throw std::runtime_error("giflib failed");
    }
    // Closing writes the end of the file, so the bytes are complete only afterwards. It can be
    // called once: the handle is gone and the bytes are moved out.
    std::vector<std::uint8_t> close() {
        int error = 0;
        const int result = EGifCloseFile(gif, &error);
        // Cleared before the result is looked at, so that the destructor does not close the file
        // again if the next line throws.
        gif = nullptr;
        if (result == GIF_ERROR) throw std::runtime_error("EGifCloseFile failed");
        return std::move(bytes_);
    }

    GifFileType* gif;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::vector<std::uint8_t> encode_gif(const Image& image, const GifOptions& options) {
    std::map<std::uint32_t, int> index;
    std::vector<std::uint32_t> colours = colours_of(image, 256, index);
    // A background that is one of the picture's colours shares that entry; only a new one needs
    // room, so a picture of 256 colours must already contain it.
    if (!index.count(options.background)) {
        if (colours.size() == 256) throw std::invalid_argument("no room for the background colour");
        index[options.background] = int(colours.size());
        colours.push_back(options.background);
    }
    // A GIF colour table has a power of two entries, at least 2: 5 colours make a table of 8, its
    // last 3 entries black.
    int size = 2;
    while (size < int(colours.size())) size *= 2;
    const GifColours map{GifMakeMapObject(size, nullptr)};
    if (map.map == nullptr) throw std::bad_alloc();
    for (int i = 0; i < size; ++i) {
        const std::uint32_t c = i < int(colours.size()) ? colours[std::size_t(i)] : 0;
        map.map->Colors[i] = {GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
    }

    GifWriter writer;
    GifFileType* gif = writer.gif;
    const auto check = [&writer](int result) { writer.check(result); };
    // Marking a transparent colour needs an extension of the later GIF version. The version has to
    // be chosen before the screen descriptor, which is written together with the file's signature.
    EGifSetGifVersion(gif, options.transparent >= 0);
    const int screen_width = options.screen_width > 0 ? options.screen_width : image.width;
    const int screen_height = options.screen_height > 0 ? options.screen_height : image.height;
    check(EGifPutScreenDesc(gif, screen_width, screen_height, 8, index[options.background],
                            options.local_colours ? nullptr : map.map));
    if (options.transparent >= 0) {
        // The flag that a transparent index is present, two bytes of delay, then the index. The
        // extension applies to the image that follows it, so it must come before the image
        // descriptor.
        const GifByteType control[4] = {1, 0, 0, GifByteType(options.transparent)};
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control));
    }
    check(EGifPutImageDesc(gif, options.left, options.top, image.width, image.height, options.interlaced,
                           options.local_colours ? map.map : nullptr));
    std::vector<GifPixelType> line(std::size_t(image.width));
    std::vector<int> order;
    // giflib stores lines in the order it receives them, so the interlaced order is worked out
    // here. A height of 10 gives rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (options.interlaced ? 4 : 1); ++pass)
        for (int y = options.interlaced ? starts[pass] : 0; y < image.height; y += options.interlaced ? steps[pass] : 1)
            order.push_back(y);
    for (int y : order) {
        for (int x = 0; x < image.width; ++x) line[std::size_t(x)] = GifPixelType(index[image.at(x, y)]);
        check(EGifPutLine(gif, line.data(), image.width));
    }
    if (options.second_frame) {
        // Covers the whole screen and carries its own colour table, so it can be read even when
        // local_colours left the screen without one.
        check(EGifPutImageDesc(gif, 0, 0, screen_width, screen_height, false, map.map));
        const GifPixelType background = GifPixelType(index[options.background]);
        std::vector<GifPixelType> fill(std::size_t(screen_width), background);
        for (int y = 0; y < screen_height; ++y) check(EGifPutLine(gif, fill.data(), screen_width));
    }
    return writer.close();
}

void GifAnimation::add(const Image& frame, int delay) {
    // GIF stores the delay in 16 bits: -5 becomes 0 and 70000 becomes 65535.
    delay = std::clamp(delay, 0, 65535);
    if (pieces_.empty()) {
        if (frame.width <= 0 || frame.height <= 0) throw std::invalid_argument("an empty frame");
        // The first frame is kept whole at 0, 0; later ones are compared with last_, the full
        // picture as it stands on the screen.
        pieces_.push_back({frame, 0, 0, delay});
        last_ = frame;
        return;
    }
    if (frame.width != last_.width || frame.height != last_.height)
        throw std::invalid_argument("a frame of another size than the first");
    // The rectangle starts inside out, so the first differing pixel sets all four sides.
    // Differences at (3, 5) and (7, 2) give left 3, right 7, top 2, bottom 5: a piece of 5 × 4.
    int left = frame.width, top = frame.height, right = -1, bottom = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.at(x, y) != last_.at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // right is still -1 only when no pixel differed. last_ already equals the frame, so only the
    // delay changes, and time beyond 65535 is dropped.
    if (right < 0) {
        pieces_.back().delay = std::min(pieces_.back().delay + delay, 65535);
        return;
    }
    Image changed(right - left + 1, bottom - top + 1);
    for (int y = 0; y < changed.height; ++y)
        for (int x = 0; x < changed.width; ++x) changed.at(x, y) = frame.at(left + x, top + y);
    pieces_.push_back({std::move(changed), left, top, delay});
    // The full frame, not the cut-out rectangle, since the next comparison runs over the whole
    // picture.
    last_ = frame;
}

// Leaves the pieces as they are, so more frames can be added afterwards and the animation encoded
// again.
std::vector<std::uint8_t> GifAnimation::encode() const {
    if (pieces_.empty()) throw std::logic_error("an animation of no frames");
    // The colours come from the first frame, the one picture the animation
    // shows whole: giflib's median cut chooses which of them share an entry.
    const Image& first = pieces_.front().image;
    const std::size_t total = first.pixels.size();
    if (total > std::size_t(INT_MAX)) throw std::length_error("too many pixels for giflib's median cut");
    std::vector<GifByteType> red, green, blue, index(total);
    red.reserve(total);
    green.reserve(total);
    blue.reserve(total);
    for (std::uint32_t p : first.pixels) {
        red.push_back(GifByteType(p >> 16));
        green.push_back(GifByteType(p >> 8));
        blue.push_back(GifByteType(p));
    }
    GifColorType chosen[256];
    int count = 256;
    // The frame is passed as a single row of total pixels. count goes in as the most entries
    // wanted and comes out as the number made, the limit for the loops below; index receives the
    // entry chosen for each pixel.
    if (GifQuantizeBuffer(unsigned(total), 1, &count, red.data(), green.data(), blue.data(), index.data(), chosen) ==
        GIF_ERROR)
        throw std::runtime_error("GifQuantizeBuffer failed");
    // Every pixel of every frame takes the nearest entry, so that a colour has
    // one entry wherever it is.
    std::unordered_map<std::uint32_t, GifPixelType> nearest;
    // Searches the entries once per distinct colour and remembers the answer, which holds only
    // while chosen stays the same. On a tie the lower entry wins, and the largest distance, 3 ×
    // 255² = 195075, fits an int.
    const auto entry_of = [&](std::uint32_t p) {
        auto [at, added] = nearest.try_emplace(p, GifPixelType(0));
        if (!added) return at->second;
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        int best = INT_MAX;
        for (int i = 0; i < count; ++i) {
            const int dr = r - chosen[i].Red, dg = g - chosen[i].Green, db = b - chosen[i].Blue;
            if (dr * dr + dg * dg + db * db < best) {
                best = dr * dr + dg * dg + db * db;
                at->second = GifPixelType(i);
            }
        }
        return at->second;
    };
    // giflib's entries keep 5 bits a channel (white is 248, 248, 248): each
    // entry becomes the average of the first frame's pixels it stands for,
    // first by giflib's own choice of entry, then twice more by the nearest
    // entry, as each round moves the entries nearer their pixels.
    const auto average_entries = [&](const auto& entry_for) {
        // 64 bits, because up to INT_MAX pixels of 255 would overflow a 32-bit sum.
        std::array<std::array<std::uint64_t, 3>, 256> sums{};
        std::array<std::uint64_t, 256> members{};
        for (std::size_t i = 0; i < total; ++i) {
            const GifPixelType e = entry_for(i);
            sums[e][0] += red[i];
            sums[e][1] += green[i];
            sums[e][2] += blue[i];
            ++members[e];
        }
        const auto average = [&](int e, int channel) {
            // Adding half the count rounds to nearest: values 10 and 11 give (21 + 1) / 2 = 11.
            return GifByteType((sums[std::size_t(e)][std::size_t(channel)] + members[std::size_t(e)] / 2) /
                               members[std::size_t(e)]);
        };
        // An entry no pixel chose keeps its colour, which also avoids dividing by zero. The
        // entries change only after all pixels are summed, so a whole round is measured against
        // the same set.
        for (int e = 0; e < count; ++e)
            if (members[std::size_t(e)] != 0) chosen[e] = {average(e, 0), average(e, 1), average(e, 2)};
        // The remembered answers were found against the old entries. Clearing them makes the next
        // round, and after the last one the frames, search the new ones.
        nearest.clear();
    };
    average_entries([&](std::size_t i) { return index[i]; });
    for (int round = 0; round < 2; ++round) average_entries([&](std::size_t i) { return entry_of(first.pixels[i]); });
    int size = 2;
    while (size < count) size *= 2;
    const GifColours map{GifMakeMapObject(size, nullptr)};
    if (map.map == nullptr) throw std::bad_alloc();
    // The filler entries are never used by a pixel, as entry_of looks only below count.
    for (int i = 0; i < size; ++i) map.map->Colors[i] = i < count ? chosen[i] : GifColorType{0, 0, 0};

    GifWriter writer;
    GifFileType* gif = writer.gif;
    const auto check = [&writer](int result) { writer.check(result); };
    EGifSetGifVersion(gif, true);
    check(EGifPutScreenDesc(gif, first.width, first.height, 8, 0, map.map));
    // Loops forever: the application extension browsers read, a repeat count of 0.
    const GifByteType loop[3] = {1, 0, 0};
    check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"));
    check(EGifPutExtensionBlock(gif, sizeof loop, loop));
    // The leader, the identifier, the data and this trailer form one extension and must stay in
    // this order, ahead of the first frame.
    check(EGifPutExtensionTrailer(gif));
    std::vector<GifPixelType> line;
    for (const Piece& piece : pieces_) {
        // Each frame stays in place under the next, which covers only what changed.
        const GraphicsControlBlock control{DISPOSE_DO_NOT, false, piece.delay, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        // Carries the delay of the image written next, so each piece needs its own just before its
        // descriptor.
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&control, extension)), extension));
        // No table of its own: the frame is read with the screen's.
        check(EGifPutImageDesc(gif, piece.left, piece.top, piece.image.width, piece.image.height, false, nullptr));
        line.resize(std::size_t(piece.image.width));
        for (int y = 0; y < piece.image.height; ++y) {
            // Answers are shared between pieces, so a colour that comes back in a later frame gets
            // the same entry without a new search.
            for (int x = 0; x < piece.image.width; ++x) line[std::size_t(x)] = entry_of(piece.image.at(x, y));
            check(EGifPutLine(gif, line.data(), piece.image.width));
        }
    }
    return writer.close();
}

}  // namespace pictures
