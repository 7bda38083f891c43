// BMP is written by hand (it is a header and rows); JPEG through libjpeg.
#include "picture_write.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include <jpeglib.h>

namespace pictures {

namespace {

void put_u16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> encode_bmp(const Image& image, const BmpOptions& options) {
    const int bits = options.bits;
    std::vector<std::uint32_t> palette;
    std::map<std::uint32_t, std::uint8_t> index;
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
            std::swap(palette[0], palette[1]);
            index[palette[0]] = 0;
            index[palette[1]] = 1;
        }
        palette.resize(std::size_t(1) << bits);
    }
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
        const int y = options.top_down ? i : image.height - 1 - i;
        std::vector<std::uint8_t> row(row_bytes, 0);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            switch (bits) {
                case 1:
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
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = options.grayscale ? 1 : 3;
    cinfo.in_color_space = options.grayscale ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(std::size_t(image.width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            if (options.grayscale) {
                row[std::size_t(x)] = std::uint8_t(p);
            } else {
                row[std::size_t(x) * 3] = std::uint8_t(p >> 16);
                row[std::size_t(x) * 3 + 1] = std::uint8_t(p >> 8);
                row[std::size_t(x) * 3 + 2] = std::uint8_t(p);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace pictures
