// Pictures as the programs people save them with write them. The default car,
// mask and background are saved by ImageMagick, GraphicsMagick, Pillow, netpbm
// and libjpeg-turbo's cjpeg, one row for each writer and setting; each file is
// drawn by the kit at its own size and compared with what the writer's own
// reader makes of the same file, pixel for pixel. Where a reader is known to
// differ, the row says how and why, and the comparison allows that and no more.
//
// The tools come from Debian's packages (scripts/install-deps --tests). A row
// whose tool is missing fails and names the package: the corpus is the point
// of these tests, and a run that silently left it out would prove nothing.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "default_pictures.h"
#include "picture/picture.h"
#include "support.h"

namespace {

namespace picture = graphics::picture;
using graphics::raster::Page;
using support::Image;
using Bytes = std::vector<std::uint8_t>;

// The programs, by the names the rows use, each with the package it comes in.
struct Tool {
    const char* path;
    const char* package;
};
const std::map<std::string, Tool>& tools() {
    static const std::map<std::string, Tool> known = {
        // ImageMagick 6 by its own name: `convert` may be something else.
        {"im", {"/usr/bin/convert-im6.q16", "imagemagick"}},
        {"gm", {"/usr/bin/gm", "graphicsmagick"}},
        {"python", {"/usr/bin/python3", "python3-pil"}},
        {"ppmtobmp", {"/usr/bin/ppmtobmp", "netpbm"}},
        {"bmptopnm", {"/usr/bin/bmptopnm", "netpbm"}},
        {"cjpeg", {"/usr/bin/cjpeg", "libjpeg-turbo-progs"}},
        {"djpeg", {"/usr/bin/djpeg", "libjpeg-turbo-progs"}},
    };
    return known;
}

// A command: a tool's name, then its arguments, in which {name} stands for the
// path of the folder's file `name`. A command with no {out} writes the file
// to its standard output.
using Command = std::vector<std::string>;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes read_bytes(const std::string& path) {
    const std::string text = read_text(path);
    return Bytes(text.begin(), text.end());
}

// Runs the command with {name} put in for the folder's files, {out} standing
// for `out_name` (standard output goes there when the command has no {out}),
// and answers why it failed, or nothing when it succeeded.
std::optional<std::string> run(const support::TempDir& folder, const Command& command,
                               const std::string& out_name) {
    const auto tool = tools().find(command.at(0));
    if (tool == tools().end()) return "no tool named " + command[0];
    const Tool& t = tool->second;
    if (::access(t.path, X_OK) != 0)
        return std::string(t.path) + " is missing: install the Debian package " + t.package +
               " (scripts/install-deps --tests)";
    std::vector<std::string> args = {t.path};
    bool writes_out = false;
    for (std::size_t i = 1; i < command.size(); ++i) {
        std::string arg = command[i];
        for (std::size_t open = arg.find('{'); open != std::string::npos; open = arg.find('{', open)) {
            const std::size_t close = arg.find('}', open);
            std::string name = arg.substr(open + 1, close - open - 1);
            if (name == "out") {
                name = out_name;
                writes_out = true;
            }
            const std::string path = folder.file(name);
            arg.replace(open, close - open + 1, path);
            open += path.size();
        }
        args.push_back(arg);
    }
    const support::Finished finished = support::run(
        {.argv = args,
         .output = writes_out ? support::Stream::null() : support::Stream::file(folder.file(out_name)),
         .errors = support::Stream::capture()});
    if (finished.ending.succeeded()) return std::nullopt;
    std::string why = std::string(t.path) + " failed";
    for (std::size_t i = 1; i < args.size(); ++i) why += " " + args[i];
    return why + " (" + support::describe(finished.ending) + "; the package is " + t.package + "): " +
           finished.errors;
}

// A picture from a PBM, PGM or PPM file of 8-bit channels (the forms the
// readers below write), or nothing.
std::optional<Image> read_pnm(const Bytes& file) {
    std::size_t at = 0;
    auto skip_space = [&] {
        while (at < file.size() && (std::isspace(file[at]) || file[at] == '#')) {
            if (file[at] == '#')
                while (at < file.size() && file[at] != '\n') ++at;
            else
                ++at;
        }
    };
    auto number = [&]() -> long {
        skip_space();
        long n = -1;
        for (; at < file.size() && std::isdigit(file[at]); ++at) n = (n < 0 ? 0 : n * 10) + (file[at] - '0');
        return n;
    };
    if (file.size() < 2 || file[0] != 'P') return std::nullopt;
    const char kind = char(file[1]);
    at = 2;
    const long width = number(), height = number();
    const long maxval = kind == '4' ? 1 : number();
    if (kind != '4' && kind != '5' && kind != '6') return std::nullopt;
    if (width <= 0 || height <= 0 || maxval != (kind == '4' ? 1 : 255)) return std::nullopt;
    ++at;  // the one white-space character before the samples
    const std::size_t row_bytes = kind == '4' ? std::size_t(width + 7) / 8 : std::size_t(width) * (kind == '5' ? 1 : 3);
    if (file.size() - std::min(at, file.size()) < row_bytes * std::size_t(height)) return std::nullopt;
    Image image{int(width), int(height)};
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = file.data() + at + std::size_t(y) * row_bytes;
        for (int x = 0; x < image.width; ++x) {
            if (kind == '4') {
                image.at(x, y) = row[x / 8] >> (7 - x % 8) & 1 ? 0 : 0xFFFFFF;  // 1 is black
            } else if (kind == '5') {
                image.at(x, y) = support::rgb(row[x], row[x], row[x]);
            } else {
                image.at(x, y) = support::rgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            }
        }
    }
    return image;
}

Bytes ppm_of(const Image& image) {
    const std::string header = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    Bytes out(header.begin(), header.end());
    for (std::uint32_t p : image.pixels) {
        out.push_back(std::uint8_t(p >> 16));
        out.push_back(std::uint8_t(p >> 8));
        out.push_back(std::uint8_t(p));
    }
    return out;
}

// A Pillow script, run with the output path and the source paths: `out` and
// `src`, the sources opened, are set.
Command pillow(const std::string& code, std::vector<std::string> sources) {
    Command c = {"python", "-c",
                 "import sys\nfrom PIL import Image\nout = sys.argv[1]\nsrc = [Image.open(p) for p in sys.argv[2:]]\n" +
                     code,
                 "{out}"};
    for (std::string& s : sources) c.push_back("{" + s + "}");
    return c;
}

// The readers' commands for the folder's file `name`, each writing {out}: a
// PNM picture of 8-bit channels, of the first frame, alpha left out.
enum class Reader { ImageMagick, GraphicsMagick, Pillow, Netpbm, Djpeg };
Command reader_command(Reader reader, const std::string& name) {
    const std::string file = "{" + name + "}";
    switch (reader) {
        case Reader::ImageMagick:
            // The first frame on its GIF screen.
            return {"im", file + "[0]", "-coalesce", "-alpha", "off", "-depth", "8", "ppm:{out}"};
        case Reader::GraphicsMagick:
            // Its PPM writer takes no account of inks: a CMYK picture is
            // turned into colours first.
            return {"gm", "convert", file + "[0]", "-colorspace", "RGB", "-depth", "8", "ppm:{out}"};
        case Reader::Pillow:
            return {"python", "-c",
                    "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                    "with open(sys.argv[2], 'wb') as f:\n"
                    "    f.write(b'P6 %d %d 255\\n' % im.size)\n"
                    "    f.write(im.tobytes())\n",
                    file, "{out}"};
        case Reader::Netpbm:
            return {"bmptopnm", file};
        case Reader::Djpeg:
            return {"djpeg", file};  // PPM, or PGM for grey, as libjpeg-turbo decodes by default
    }
    return {};
}

// Bytes the written file must hold, so that each row is sure to test what it
// says: at a given offset, or (at < 0) anywhere.
struct Mark {
    std::ptrdiff_t at;
    Bytes bytes;
};
Mark le(std::ptrdiff_t at, int size, std::uint32_t value) {
    Bytes b;
    for (int k = 0; k < size; ++k) b.push_back(std::uint8_t(value >> (8 * k)));
    return {at, b};
}
Mark anywhere(Bytes b) { return {-1, std::move(b)}; }
Mark anywhere(const std::string& s) { return {-1, Bytes(s.begin(), s.end())}; }

// BMP: the info header's size, and for the 40-byte layout and longer the bit
// count and compression (0 plain, 1 RLE8, 3 bit fields); the width.
Mark bmp_header(std::uint32_t bytes) { return le(14, 4, bytes); }
Mark bmp_width(std::uint32_t w) { return le(18, 4, w); }
Mark bmp_bits(std::uint32_t bits) { return le(28, 2, bits); }
Mark bmp_compression(std::uint32_t c) { return le(30, 4, c); }
Mark os2_bits(std::uint32_t bits) { return le(24, 2, bits); }
std::vector<Mark> rle8(std::uint32_t width) { return {bmp_width(width), bmp_bits(8), bmp_compression(1)}; }
// JPEG markers, which entropy-coded data cannot hold: the frame kinds, one
// component, restart intervals, Adobe's marker.
const Mark kBaseline = anywhere(Bytes{0xFF, 0xC0}), kProgressive = anywhere(Bytes{0xFF, 0xC2});
const Mark kArithmetic = anywhere(Bytes{0xFF, 0xC9}), kProgressiveArithmetic = anywhere(Bytes{0xFF, 0xCA});
const Mark kGreyFrame = anywhere(Bytes{0xFF, 0xC0, 0x00, 0x0B}), kRestarts = anywhere(Bytes{0xFF, 0xDD});
const Mark kAdobe = anywhere("Adobe");
// PNG: bit depth, colour type (0 grey, 2 RGB, 3 palette, 6 RGB and alpha), interlacing.
Mark png_depth(std::uint8_t d) { return {24, {d}}; }
Mark png_colours(std::uint8_t t) { return {25, {t}}; }
const Mark kAdam7 = {28, {1}}, kTransparency = anywhere("tRNS");
// GIF: the loop extension of animations.
const Mark kAnimated = anywhere("NETSCAPE2.0");

// How a reader may differ from the kit, and why.
struct Difference {
    // The largest difference in any channel.
    int tolerance = 0;
    // The reader widens channels of these few bits (red, green, blue) its own
    // way: its values are taken back to their top bits and widened by the
    // kit's rule, v · 255 / (2^n − 1) rounded.
    std::array<int, 3> channel_bits{};
    const char* why = "";
};

struct Row {
    std::string name;  // letters, digits and underscores
    std::string file;  // its extension tells the writer the format
    Command writer;
    Reader reader;
    std::vector<Mark> marks;
    Difference difference{};
};

// Test names show the row's name rather than its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Alpha from the mask: transparent where the car is, so that a decoder that
// composited rather than dropped alpha would show it.
Command im_alpha(std::vector<std::string> then) {
    Command c = {"im", "{car.ppm}", "{mask.ppm}", "-alpha", "off", "-compose", "CopyOpacity", "-composite"};
    c.insert(c.end(), then.begin(), then.end());
    return c;
}

const char* const kShifted =
    "ImageMagick widens an n-bit channel by shifting it up (and, at 5 and 6 bits, repeating its top bits below): "
    "its 4-bit white reads as 240";

std::vector<Row> rows() {
    const Reader IM = Reader::ImageMagick, GM = Reader::GraphicsMagick, PIL = Reader::Pillow;
    std::vector<Row> r = {
        // ImageMagick saves palette BMPs run-length coded, whole padded rows:
        // at widths that are not a multiple of 4 each row's last run reaches
        // into the padding.
        {"ImageMagick_carro_bmp_with_100_colours", "out.bmp", {"im", "{carro.bmp}", "-colors", "100", "{out}"}, IM,
         rle8(159)},
        {"ImageMagick_RLE8_160_wide", "out.bmp",
         {"im", "{car.ppm}", "-background", "black", "-extent", "160x54", "-colors", "100", "{out}"}, IM, rle8(160)},
        {"ImageMagick_RLE8_161_wide", "out.bmp",
         {"im", "{car.ppm}", "-background", "black", "-extent", "161x54", "-colors", "100", "{out}"}, IM, rle8(161)},
        {"ImageMagick_RLE8_162_wide", "out.bmp",
         {"im", "{car.ppm}", "-background", "black", "-extent", "162x54", "-colors", "100", "{out}"}, IM, rle8(162)},
        {"ImageMagick_RLE8_163_wide", "out.bmp",
         {"im", "{car.ppm}", "-background", "black", "-extent", "163x54", "-colors", "100", "{out}"}, IM, rle8(163)},
        {"ImageMagick_RLE8_background", "out.bmp", {"im", "{background.ppm}", "-colors", "256", "{out}"}, IM,
         rle8(400)},
        {"ImageMagick_BMP_V5_24_bit", "out.bmp", {"im", "{car.ppm}", "{out}"}, IM, {bmp_header(124), bmp_bits(24)}},
        {"ImageMagick_BMP3_24_bit", "out.bmp", {"im", "{car.ppm}", "BMP3:{out}"}, IM, {bmp_header(40), bmp_bits(24)}},
        {"ImageMagick_BMP2_24_bit", "out.bmp", {"im", "{car.ppm}", "BMP2:{out}"}, IM, {bmp_header(12), os2_bits(24)}},
        {"ImageMagick_BMP2_8_bit", "out.bmp", {"im", "{car.ppm}", "-colors", "100", "BMP2:{out}"}, IM,
         {bmp_header(12), os2_bits(8)}},
        {"ImageMagick_BMP_4_bit", "out.bmp", {"im", "{car.ppm}", "-colors", "16", "{out}"}, IM,
         {bmp_bits(4), bmp_compression(0)}},
        {"ImageMagick_BMP_1_bit_mask", "out.bmp", {"im", "{mask.ppm}", "-monochrome", "{out}"}, IM, {bmp_bits(1)}},
        {"ImageMagick_BMP_32_bit_with_alpha", "out.bmp", im_alpha({"{out}"}), IM,
         {bmp_header(124), bmp_bits(32), bmp_compression(3)}},
        {"ImageMagick_BMP3_32_bit_with_alpha", "out.bmp", im_alpha({"-define", "bmp3:alpha=true", "BMP3:{out}"}), IM,
         {bmp_header(40), bmp_bits(32), bmp_compression(0)}},
        {"ImageMagick_BMP_16_bit_RGB565", "out.bmp", {"im", "{car.ppm}", "-define", "bmp:subtype=RGB565", "{out}"}, IM,
         {bmp_bits(16), bmp_compression(3)}, {.channel_bits = {5, 6, 5}, .why = kShifted}},
        {"ImageMagick_BMP_16_bit_RGB555", "out.bmp", {"im", "{car.ppm}", "-define", "bmp:subtype=RGB555", "{out}"}, IM,
         {bmp_bits(16), bmp_compression(3)}, {.channel_bits = {5, 5, 5}, .why = kShifted}},
        {"ImageMagick_BMP_16_bit_ARGB4444", "out.bmp", im_alpha({"-define", "bmp:subtype=ARGB4444", "{out}"}), IM,
         {bmp_bits(16), bmp_compression(3)}, {.channel_bits = {4, 4, 4}, .why = kShifted}},

        {"ImageMagick_JPEG", "out.jpg", {"im", "{background.ppm}", "{out}"}, IM, {kBaseline}},
        {"ImageMagick_JPEG_progressive", "out.jpg", {"im", "{background.ppm}", "-interlace", "JPEG", "{out}"}, IM,
         {kProgressive}},
        {"ImageMagick_JPEG_CMYK", "out.jpg", {"im", "{background.ppm}", "-colorspace", "CMYK", "{out}"}, IM, {kAdobe}},
        {"ImageMagick_JPEG_grey", "out.jpg", {"im", "{background.ppm}", "-colorspace", "Gray", "{out}"}, IM,
         {kGreyFrame}},
        // 159 × 54 is no whole number of 16 × 16 blocks: the edges' upsampling shows.
        {"ImageMagick_JPEG_car", "out.jpg", {"im", "{car.ppm}", "{out}"}, IM, {kBaseline}},
        {"ImageMagick_JPEG_car_4_2_2", "out.jpg", {"im", "{car.ppm}", "-sampling-factor", "4:2:2", "{out}"}, IM,
         {kBaseline}},

        {"ImageMagick_PNG_8_bit", "out.png", {"im", "{background.ppm}", "PNG24:{out}"}, IM,
         {png_depth(8), png_colours(2)}},
        {"ImageMagick_PNG_16_bit", "out.png", {"im", "{background.ppm}", "-depth", "16", "PNG48:{out}"}, IM,
         {png_depth(16), png_colours(2)}},
        {"ImageMagick_PNG_16_bit_grey", "out.png",
         {"im", "{background.ppm}", "-colorspace", "Gray", "-depth", "16", "{out}"}, IM,
         {png_depth(16), png_colours(0)},
         {.tolerance = 1,
          .why = "ImageMagick takes 16-bit grey through a colour-space conversion and back, and lands one level "
                 "below the rounded value at times"}},
        {"ImageMagick_PNG_grey_with_alpha", "out.png", im_alpha({"-colorspace", "Gray", "{out}"}), IM,
         {png_depth(8), png_colours(4)}},
        {"ImageMagick_PNG_1_bit_mask", "out.png", {"im", "{mask.ppm}", "-monochrome", "{out}"}, IM,
         {png_depth(1), png_colours(0)}},
        {"ImageMagick_PNG_interlaced", "out.png", {"im", "{background.ppm}", "-interlace", "PNG", "{out}"}, IM,
         {kAdam7}},
        {"ImageMagick_PNG8_palette_with_transparency", "out.png", im_alpha({"PNG8:{out}"}), IM,
         {png_colours(3), kTransparency}},
        {"ImageMagick_PNG_16_bit_with_alpha", "out.png", im_alpha({"-depth", "16", "PNG64:{out}"}), IM,
         {png_depth(16), png_colours(6)}},
        {"ImageMagick_GIF_animated", "out.gif",
         {"im", "-delay", "20", "{car.ppm}", "{mask.ppm}", "-loop", "0", "{out}"}, IM, {kAnimated}},
        {"ImageMagick_GIF_interlaced", "out.gif", {"im", "{background.ppm}", "-interlace", "GIF", "{out}"}, IM, {}},
        {"ImageMagick_GIF_with_transparency", "out.gif", im_alpha({"{out}"}), IM, {}},
        {"ImageMagick_GIF_frame_on_a_larger_screen", "out.gif",
         {"im", "{car.ppm}", "-repage", "200x100+10+20", "{out}"}, IM, {le(6, 2, 200), le(8, 2, 100)}},

        {"GraphicsMagick_RLE8_car", "out.bmp", {"gm", "convert", "{car.ppm}", "-colors", "100", "{out}"}, GM,
         rle8(159)},
        {"GraphicsMagick_RLE8_161_wide", "out.bmp",
         {"gm", "convert", "{car.ppm}", "-background", "black", "-extent", "161x54", "-colors", "100", "{out}"}, GM,
         rle8(161)},
        {"GraphicsMagick_BMP_24_bit", "out.bmp", {"gm", "convert", "{car.ppm}", "{out}"}, GM,
         {bmp_header(40), bmp_bits(24)}},
        {"GraphicsMagick_BMP2", "out.bmp", {"gm", "convert", "{car.ppm}", "BMP2:{out}"}, GM, {bmp_header(12)}},
        {"GraphicsMagick_BMP_4_bit", "out.bmp", {"gm", "convert", "{car.ppm}", "-colors", "16", "{out}"}, GM,
         {bmp_bits(4)}},
        {"GraphicsMagick_BMP_1_bit_mask", "out.bmp", {"gm", "convert", "{mask.ppm}", "-monochrome", "{out}"}, GM,
         {bmp_bits(1)}},
        {"GraphicsMagick_BMP_32_bit_with_alpha", "out.bmp",
         {"gm", "composite", "-compose", "CopyOpacity", "{mask.ppm}", "{car.ppm}", "{out}"}, GM,
         {bmp_header(108), bmp_bits(32), bmp_compression(3)}},
        {"GraphicsMagick_JPEG", "out.jpg", {"gm", "convert", "{background.ppm}", "{out}"}, GM, {kBaseline}},
        {"GraphicsMagick_JPEG_progressive", "out.jpg",
         {"gm", "convert", "{background.ppm}", "-interlace", "Line", "{out}"}, GM, {kProgressive}},
        {"GraphicsMagick_JPEG_CMYK", "out.jpg", {"gm", "convert", "{background.ppm}", "-colorspace", "CMYK", "{out}"},
         GM, {kAdobe},
         {.tolerance = 1,
          .why = "GraphicsMagick turns inks into colours at 16 bits and rounds again to 8; the kit rounds once"}},
        {"GraphicsMagick_JPEG_grey", "out.jpg", {"gm", "convert", "{background.ppm}", "-colorspace", "Gray", "{out}"},
         GM, {kGreyFrame}},
        {"GraphicsMagick_PNG_8_bit", "out.png", {"gm", "convert", "{background.ppm}", "{out}"}, GM, {png_depth(8)}},
        {"GraphicsMagick_PNG_16_bit", "out.png", {"gm", "convert", "{background.ppm}", "-depth", "16", "{out}"}, GM,
         {png_depth(16)}},
        {"GraphicsMagick_PNG_palette", "out.png", {"gm", "convert", "{car.ppm}", "-colors", "100", "{out}"}, GM,
         {png_colours(3)}},
        {"GraphicsMagick_GIF_animated", "out.gif",
         {"gm", "convert", "-delay", "20", "{car.ppm}", "{mask.ppm}", "{out}"}, GM, {kAnimated}},

        {"Pillow_BMP_mode_1", "out.bmp", pillow("src[0].convert('1').save(out)", {"mask.ppm"}), PIL, {bmp_bits(1)}},
        {"Pillow_BMP_mode_P", "out.bmp", pillow("src[0].quantize(100).save(out)", {"car.ppm"}), PIL, {bmp_bits(8)}},
        {"Pillow_BMP_mode_L", "out.bmp", pillow("src[0].convert('L').save(out)", {"car.ppm"}), PIL, {bmp_bits(8)}},
        {"Pillow_BMP_mode_RGB", "out.bmp", pillow("src[0].save(out)", {"car.ppm"}), PIL, {bmp_bits(24)}},
        {"Pillow_BMP_mode_RGBA", "out.bmp",
         pillow("im = src[0].convert('RGBA')\nim.putalpha(src[1].convert('L'))\nim.save(out)", {"car.ppm", "mask.ppm"}),
         PIL, {bmp_bits(32)}},
        {"Pillow_JPEG_car", "out.jpg", pillow("src[0].save(out)", {"car.ppm"}), PIL, {kBaseline}},
        {"Pillow_JPEG_CMYK", "out.jpg", pillow("src[0].convert('CMYK').save(out)", {"background.ppm"}), PIL, {kAdobe}},
        {"Pillow_PNG_RGB", "out.png", pillow("src[0].save(out)", {"background.ppm"}), PIL, {png_colours(2)}},
        {"Pillow_PNG_mode_P", "out.png", pillow("src[0].quantize(100).save(out)", {"car.ppm"}), PIL, {png_colours(3)}},
        {"Pillow_PNG_mode_1", "out.png", pillow("src[0].convert('1').save(out)", {"mask.ppm"}), PIL, {png_depth(1)}},
        {"Pillow_PNG_mode_P_4_colours", "out.png", pillow("src[0].quantize(4).save(out)", {"car.ppm"}), PIL,
         {png_depth(2), png_colours(3)}},
        {"Pillow_PNG_mode_LA", "out.png",
         pillow("im = src[0].convert('L')\nim.putalpha(src[1].convert('L'))\nim.save(out)", {"car.ppm", "mask.ppm"}),
         PIL, {png_colours(4)}},
        {"Pillow_GIF", "out.gif", pillow("src[0].save(out)", {"car.ppm"}), PIL, {}},
        // Two colours: a colour table of 2 and codes that start at 3 bits.
        {"Pillow_GIF_mask", "out.gif", pillow("src[0].convert('1').save(out)", {"mask.ppm"}), PIL, {}},
        {"Pillow_GIF_animated", "out.gif",
         pillow("src[0].save(out, save_all=True, append_images=[src[1]], duration=100, loop=0)",
                {"car.ppm", "mask.ppm"}),
         PIL, {kAnimated}},

        {"netpbm_ppmtobmp_1_bit", "out.bmp", {"ppmtobmp", "-bpp=1", "{mask.ppm}"}, Reader::Netpbm, {bmp_bits(1)}},
        {"netpbm_ppmtobmp_8_bit", "out.bmp", {"ppmtobmp", "-bpp=8", "{car.ppm}"}, Reader::Netpbm, {bmp_bits(8)}},
        {"netpbm_ppmtobmp_24_bit", "out.bmp", {"ppmtobmp", "-bpp=24", "{car.ppm}"}, Reader::Netpbm, {bmp_bits(24)}},
        {"netpbm_ppmtobmp_OS2", "out.bmp", {"ppmtobmp", "-os2", "-bpp=8", "{car.ppm}"}, Reader::Netpbm,
         {bmp_header(12), os2_bits(8)}},

        {"cjpeg", "out.jpg", {"cjpeg", "{background.ppm}"}, Reader::Djpeg, {kBaseline}},
        {"cjpeg_restart_every_row", "out.jpg", {"cjpeg", "-restart", "1", "{background.ppm}"}, Reader::Djpeg,
         {kRestarts}},
        {"cjpeg_restart_every_3_blocks", "out.jpg", {"cjpeg", "-restart", "3B", "{background.ppm}"}, Reader::Djpeg,
         {kRestarts}},
        {"cjpeg_arithmetic", "out.jpg", {"cjpeg", "-arithmetic", "{background.ppm}"}, Reader::Djpeg, {kArithmetic}},
        {"cjpeg_progressive", "out.jpg", {"cjpeg", "-progressive", "{background.ppm}"}, Reader::Djpeg,
         {kProgressive}},
        {"cjpeg_progressive_arithmetic", "out.jpg", {"cjpeg", "-progressive", "-arithmetic", "{background.ppm}"},
         Reader::Djpeg, {kProgressiveArithmetic}},
        {"cjpeg_optimised_4_4_4", "out.jpg", {"cjpeg", "-optimize", "-sample", "1x1", "{background.ppm}"},
         Reader::Djpeg, {kBaseline}},
        {"cjpeg_grey", "out.jpg", {"cjpeg", "-grayscale", "{background.ppm}"}, Reader::Djpeg, {kGreyFrame}},
        // Red, green and blue stored as they are, with no colour transform.
        {"cjpeg_RGB", "out.jpg", {"cjpeg", "-rgb", "{background.ppm}"}, Reader::Djpeg, {kAdobe}},
        {"cjpeg_car_4_1_1", "out.jpg", {"cjpeg", "-sample", "4x1", "{car.ppm}"}, Reader::Djpeg, {kBaseline}},
        {"cjpeg_car_progressive_4_4_0", "out.jpg", {"cjpeg", "-progressive", "-sample", "1x2", "{car.ppm}"},
         Reader::Djpeg, {kProgressive}},
    };
    // Pillow's JPEGs at each subsampling (4:4:4, 4:2:2, 4:2:0), progressive
    // and optimised.
    const char* const subsampling[] = {"4_4_4", "4_2_2", "4_2_0"};
    for (int s = 0; s < 3; ++s) {
        const std::string n = std::to_string(s);
        r.push_back({std::string("Pillow_JPEG_progressive_") + subsampling[s], "out.jpg",
                     pillow("src[0].save(out, progressive=True, subsampling=" + n + ")", {"background.ppm"}), PIL,
                     {kProgressive}});
        r.push_back({std::string("Pillow_JPEG_optimised_") + subsampling[s], "out.jpg",
                     pillow("src[0].save(out, optimize=True, subsampling=" + n + ")", {"background.ppm"}), PIL,
                     {kBaseline}});
    }
    return r;
}

// Widens each channel's top n bits by the kit's rule.
Image widened(Image image, const std::array<int, 3>& bits) {
    for (std::uint32_t& p : image.pixels) {
        std::uint32_t q = 0;
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            std::uint32_t v = p >> shift & 0xFF;
            if (bits[std::size_t(c)] > 0) {
                const std::uint32_t max = (1u << bits[std::size_t(c)]) - 1;
                v = ((v >> (8 - bits[std::size_t(c)])) * 510 + max) / (2 * max);
            }
            q |= v << shift;
        }
        p = q;
    }
    return image;
}

// Every channel within `tolerance`; otherwise the first pixel that is not,
// and how many are not.
::testing::AssertionResult within(const Image& expected, const Image& actual, int tolerance,
                                  const std::string& what) {
    if (tolerance == 0 || expected.width != actual.width || expected.height != actual.height)
        return support::same_pixels(expected, actual, what);
    std::size_t beyond = 0;
    std::ostringstream first;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        for (int shift : {16, 8, 0}) {
            const int e = int(expected.pixels[i] >> shift & 0xFF), a = int(actual.pixels[i] >> shift & 0xFF);
            if (std::abs(e - a) <= tolerance) continue;
            if (beyond++ == 0)
                first << "(" << i % std::size_t(expected.width) << ", " << i / std::size_t(expected.width)
                      << "): expected 0x" << std::hex << expected.pixels[i] << ", got 0x" << actual.pixels[i];
            break;
        }
    if (beyond == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": " << beyond << " pixels differ by more than " << tolerance
                                         << ", the first at " << first.str() << "; "
                                         << support::same_pixels(expected, actual, what).message();
}

class Corpus : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        folder.write("car.ppm", ppm_of(pictures::default_car()));
        folder.write("mask.ppm", ppm_of(pictures::default_mask()));
        folder.write("background.ppm", ppm_of(pictures::default_background()));
        // The car as the build's generator writes it.
        folder.write("carro.bmp", pictures::encode_bmp(pictures::default_car(), {.bits = 24}));
    }
    support::TempDir folder;
};

TEST_P(Corpus, DrawsAsTheWritersOwnReaderDecodes) {
    const Row& row = GetParam();
    const auto wrote = run(folder, row.writer, row.file);
    if (wrote) FAIL() << *wrote;
    const Bytes file = read_bytes(folder.file(row.file));
    for (const Mark& m : row.marks) {
        const bool found =
            m.at < 0 ? std::search(file.begin(), file.end(), m.bytes.begin(), m.bytes.end()) != file.end()
                     : file.size() >= std::size_t(m.at) + m.bytes.size() &&
                           std::equal(m.bytes.begin(), m.bytes.end(), file.begin() + m.at);
        ASSERT_TRUE(found) << "the writer did not write the file this row is for: a mark of " << m.bytes.size()
                           << " bytes at " << m.at << " is missing";
    }

    const auto read = run(folder, reader_command(row.reader, row.file), "reference.pnm");
    if (read) FAIL() << *read;
    std::optional<Image> reference = read_pnm(read_bytes(folder.file("reference.pnm")));
    ASSERT_TRUE(reference) << "the reader's output is not a PNM picture of 8-bit channels";
    if (row.difference.channel_bits[0] > 0) reference = widened(*reference, row.difference.channel_bits);

    // The kit's size of the picture, and the picture drawn at that size.
    const auto decoded = picture::decode(file, {});
    ASSERT_TRUE(decoded) << "the kit does not decode the file";
    ASSERT_EQ(decoded->width, reference->width);
    ASSERT_EQ(decoded->height, reference->height);
    Page page(reference->width, reference->height);
    ASSERT_TRUE(picture::draw_file(page, folder.file(row.file).c_str(),
                                   {0, 0, reference->width - 1, reference->height - 1}, {}));
    EXPECT_TRUE(within(*reference, support::page_image(page), row.difference.tolerance, "corpus " + row.name))
        << row.difference.why;
}

INSTANTIATE_TEST_SUITE_P(Writers, Corpus, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
