// GIF decoding through giflib: the first frame only, read record by record so
// that the frames after it are never read, put on the file's logical screen:
// row by row as the frame's rows come, or, for an interlaced frame, whole.
// What the frame does not cover shows the screen's background colour (from the
// global colour table; black without one), and a screen too small for the frame
// grows to hold it. A transparent index shows its colour from the table, as
// the kit draws no transparency; an index past the end of the table is black.
#include <gif_lib.h>

#include <algorithm>
#include <memory>

#include "decoders.h"

namespace graphics::picture {

namespace {

struct Reader {
    SourceReader source;
    bool ran_out = false;
};

// giflib asks for `count` bytes and treats fewer as the end of the file.
int read_bytes(GifFileType* gif, GifByteType* out, int count) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    const std::size_t asked = std::size_t(std::max(count, 0));
    const std::size_t n = reader->source.read({out, asked});
    if (n < asked) reader->ran_out = true;
    return int(n);
}

struct Closer {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

Pixel colour(const ColorMapObject* map, int index) {
    if (map == nullptr || index < 0 || index >= map->ColorCount) return 0;
    const GifColorType& c = map->Colors[index];
    return Pixel(c.Red) << 16 | Pixel(c.Green) << 8 | Pixel(c.Blue);
}

// Skips an extension block and its sub-blocks.
bool skip_extension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

// The rows of an interlaced frame in the order they are stored: every eighth
// from 0, every eighth from 4, every fourth from 2, every second from 1.
std::vector<int> interlaced_row_order(int height) {
    std::vector<int> order;
    order.reserve(std::size_t(height));
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass]) order.push_back(y);
    return order;
}

// Why giflib stopped: the bytes ran out, or its own reason.
std::string gif_failure(const Reader& reader, int error) {
    if (reader.ran_out) return ran_out(reader.source.source());
    const char* message = GifErrorString(error);
    return message != nullptr ? message : "damaged";
}

}  // namespace

Outcome decode_gif(Source& source, const DecodeOptions& options, RowSink& sink) {
    Reader reader{SourceReader(source)};
    int error = 0;
    const std::unique_ptr<GifFileType, Closer> gif{DGifOpen(&reader, read_bytes, &error)};
    if (!gif) return failed(gif_failure(reader, error));
    const auto giflib_failure = [&] { return failed(gif_failure(reader, gif->Error)); };

    GifRecordType record = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return giflib_failure();
        if (record == EXTENSION_RECORD_TYPE && !skip_extension(gif.get())) return giflib_failure();
        if (record == TERMINATE_RECORD_TYPE) return failed("no frame in it");
    } while (record != IMAGE_DESC_RECORD_TYPE);
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return giflib_failure();

    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0) return failed("a frame placed outside its screen");
    if (std::string bounds = bounds_failure(frame.Width, frame.Height); !bounds.empty()) return failed(bounds);
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr) return failed("no colour table");
    const std::int64_t width = std::max<std::int64_t>(gif->SWidth, std::int64_t(frame.Left) + frame.Width);
    const std::int64_t height = std::max<std::int64_t>(gif->SHeight, std::int64_t(frame.Top) + frame.Height);
    if (std::string bounds = bounds_failure(width, height); !bounds.empty()) return failed("a screen of " + bounds);

    Pace pace(&options.progress);
    const Pixel background = colour(gif->SColorMap, gif->SBackGroundColor);
    std::vector<GifPixelType> line(std::size_t(frame.Width));
    // The frame's next stored row, into a row of the screen.
    const auto next_line = [&](Pixel* screen_row) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return false;
        Pixel* out = screen_row + frame.Left;
        for (int x = 0; x < frame.Width; ++x) out[x] = colour(map, line[std::size_t(x)]);
        return true;
    };
    if (!frame.Interlace) {
        // The screen's rows from the top, the frame's read as they come.
        std::vector<Pixel> row(static_cast<std::size_t>(width));
        sink.begin(int(width), int(height));
        for (std::int64_t y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), background);
            if (y >= frame.Top && y < frame.Top + frame.Height && !next_line(row.data())) return giflib_failure();
            sink.row(row.data());
            pace.row(row.size());
        }
        return {};
    }
    // Interlaced, the frame's rows come in four passes over it: the screen is
    // put together first.
    Picture picture;
    picture.width = int(width);
    picture.height = int(height);
    assign(picture.pixels, std::size_t(width) * std::size_t(height), background, pace);
    for (int y : interlaced_row_order(frame.Height)) {
        pace.row(std::size_t(frame.Width));
        if (!next_line(picture.pixels.data() + std::size_t(frame.Top + y) * std::size_t(width))) return giflib_failure();
    }
    sink.take(std::move(picture), pace);
    return {};
}

}  // namespace graphics::picture
