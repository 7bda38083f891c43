// The stream of shown frames of the headless window (GRAPHICS_HEADLESS_FRAMES),
// written by the window and read by the tests that run the program. Each frame
// is a 32-bit width, a 32-bit height, then width × height 0x00RRGGBB values,
// row after row from the top; every number is in the machine's own byte order.
// Frames follow one another with nothing between them. Standard library only.
// Read by the tests that run the program and by tools/frames_to_gif.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kit_limits.h"

namespace graphics::frame_stream {

// The largest side a reader takes, that of the largest window the kit opens: a
// header claiming more is not one of the kit's frames, and nothing is
// allocated for it.
constexpr std::uint32_t kMaxSide = limits::kMaxWindowSide;

// Writes one frame of width × height pixels, whose row y starts at rows(y),
// and flushes the stream. False when the stream took less than all of it.
template <class Rows>
bool write(std::FILE* out, int width, int height, Rows&& rows) {
    const std::uint32_t size[2] = {std::uint32_t(width), std::uint32_t(height)};
    bool ok = std::fwrite(size, sizeof size, 1, out) == 1;
    for (int y = 0; ok && y < height; ++y) {
        const std::uint32_t* row = rows(y);
        ok = std::fwrite(row, sizeof *row, std::size_t(width), out) == std::size_t(width);
    }
    return ok && std::fflush(out) == 0;
}

// What reading the next frame found: a frame; the end of the stream, before
// a frame begins; or a stream broken off inside a frame, or a header no
// frame of the kit's has (a side of 0 or past kMaxSide).
enum class Read { Frame, End, Broken };

// Reads the next frame into `frame` (anything with int width and height and a
// std::vector<std::uint32_t> of pixels), through read_bytes(data, count),
// which answers how many of the `count` bytes it filled: all of them, or fewer
// only where the stream ends.
template <class ReadBytes, class Frame>
Read read_from(ReadBytes&& read_bytes, Frame& frame) {
    std::uint32_t size[2];
    const std::size_t got = read_bytes(static_cast<void*>(size), sizeof size);
    if (got == 0) return Read::End;
    if (got != sizeof size || size[0] == 0 || size[1] == 0 || size[0] > kMaxSide || size[1] > kMaxSide)
        return Read::Broken;
    frame.width = int(size[0]);
    frame.height = int(size[1]);
    frame.pixels.assign(std::size_t(size[0]) * size[1], 0);
    const std::size_t bytes = frame.pixels.size() * sizeof(std::uint32_t);
    return read_bytes(static_cast<void*>(frame.pixels.data()), bytes) == bytes ? Read::Frame : Read::Broken;
}

// The same from a stdio stream.
template <class Frame>
Read read(std::FILE* in, Frame& frame) {
    return read_from([in](void* data, std::size_t count) { return std::fread(data, 1, count, in); }, frame);
}

}  // namespace graphics::frame_stream
