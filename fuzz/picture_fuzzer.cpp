// Bytes from the fuzzer: the first picks a rectangle, the rest is a picture
// file. It is decoded in memory and drawn into a small page; a picture of any
// format is also drawn from a file, as readimagefile does, whose rows (of a
// JPEG and of a PNG that is not interlaced) are resampled as they come: that
// route must give the same page.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "picture/picture.h"

namespace {

namespace picture = graphics::picture;
using graphics::raster::Page;
using graphics::raster::Rect;

constexpr int kPageWidth = 23, kPageHeight = 17;

// Shrinking, growing, clipped on every side, one pixel, the page exactly.
const Rect kRects[] = {
    {0, 0, 6, 4}, {-5, -3, 40, 30}, {3, 2, 3, 2}, {0, 0, kPageWidth - 1, kPageHeight - 1}, {20, 15, 2, 1}, {0, 0, 199, 150},
};

bool same_pages(const Page& a, const Page& b) {
    for (int y = 0; y < kPageHeight; ++y)
        if (std::memcmp(a.row(y), b.row(y), sizeof(graphics::raster::Pixel) * kPageWidth) != 0) return false;
    return true;
}

// readimagefile's route needs a file; a memory file serves.
bool draw_through_a_file(Page& page, std::span<const std::uint8_t> bytes, const Rect& rect) {
    const int fd = ::memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += std::size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const bool drawn = bool(picture::draw_file(page, path.c_str(), rect, {}));
    ::close(fd);
    return drawn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Rect rect = kRects[data[0] % (sizeof kRects / sizeof kRects[0])];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto span = graphics::raster::normalise(rect);

    Page page(kPageWidth, kPageHeight);
    page.fill(0x5A5A5A);
    const auto decoded = picture::decode(bytes, picture::DecodeOptions{span.width, span.height, {}});
    if (decoded) picture::draw(page, rect, *decoded);

    if (picture::sniff(bytes) != picture::Format::Unknown) {
        Page streamed(kPageWidth, kPageHeight);
        streamed.fill(0x5A5A5A);
        const bool drawn = draw_through_a_file(streamed, bytes, rect);
        if (drawn != decoded.has_value() || !same_pages(page, streamed)) std::abort();
    }
    return 0;
}
