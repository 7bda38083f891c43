// How long the window goes unattended while a large picture loads: each
// picture is drawn into 400 × 400 through picture::draw_file, as readimagefile
// draws it, and the times at which the progress function is called (where
// readimagefile lets the window repaint and take closes and keys) are noted.
// Prints, per picture, the whole draw and the longest stretch without a call
// (from the start to the first call, between calls, from the last call to the
// end), the medians of a few runs.
//
//   picture_pauses [runs]     (default 3)
//
// With PAUSES_WHERE set, each draw also says on standard error before which
// call its longest stretch ended.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "photo.h"
#include "picture/picture.h"
#include "picture_write.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A picture of at most 256 colours, with detail everywhere, for GIF.
pictures::Image palette_picture(int width, int height) {
    pictures::Image im(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t i = std::uint32_t((x / 3) ^ (y / 5) ^ (x * y / 97)) & 0xFF;
            im.at(x, y) = i * 0x010305u & 0xFFFFFF;
        }
    return im;
}

struct Timing {
    double whole, longest;
};

Timing draw_once(const std::string& path, graphics::raster::Page& page, const graphics::raster::Rect& rect) {
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    Clock::duration longest{};
    int calls = 0, where = 0;
    const bool drawn = bool(graphics::picture::draw_file(page, path.c_str(), rect, [&] {
        const Clock::time_point now = Clock::now();
        if (now - last > longest) { longest = now - last; where = calls; }
        ++calls;
        last = now;
    }));
    const Clock::time_point end = Clock::now();
    if (end - last > longest) { longest = end - last; where = calls; }
    if (std::getenv("PAUSES_WHERE")) std::fprintf(stderr, "%s: longest before call %d of %d\n", path.c_str(), where, calls);
    if (!drawn) std::fprintf(stderr, "picture_pauses: %s did not draw\n", path.c_str());
    return {ms(end - start), ms(longest)};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // In the system's folder for temporary files.
    std::string dir_template = (std::filesystem::temp_directory_path() / "picture_pauses_XXXXXX").string();
    if (mkdtemp(dir_template.data()) == nullptr) return 1;
    const std::string dir = dir_template;
    struct Case {
        std::string label, path;
        graphics::raster::Rect rect{0, 0, 399, 399};
    };
    std::vector<Case> cases;
    std::fprintf(stderr, "picture_pauses: drawing the pictures\n");
    {
        const pictures::Image photo = bench::photo(8192, 8192);
        const auto add = [&](const std::string& label, const std::string& name, const std::vector<std::uint8_t>& bytes) {
            const std::string path = dir + "/" + name;
            if (!pictures::write_file(path, bytes)) std::exit(1);
            cases.push_back({label, path});
        };
        add("BMP 8192 x 8192, 24 bits (201 MB)", "photo.bmp", pictures::encode_bmp(photo));
        add("PNG 8192 x 8192, interlaced", "interlaced.png", pictures::encode_png(photo, {.interlaced = true}));
        add("PNG 8192 x 8192", "photo.png", pictures::encode_png(photo));
        add("JPEG 8192 x 8192, progressive", "photo.jpg", pictures::encode_jpeg(photo, {.quality = 90, .progressive = true}));
        const pictures::Image few = palette_picture(8192, 8192);
        add("GIF 8192 x 8192", "photo.gif", pictures::encode_gif(few));
        add("BMP 8 x 8, 24 bits, into 8192 x 8192", "small.bmp", pictures::encode_bmp(pictures::Image(8, 8, 0x336699)));
        cases.back().rect = {0, 0, 8191, 8191};
    }
    std::printf("| picture | whole draw ms | longest stretch without a call ms |\n|---|---:|---:|\n");
    for (const Case& c : cases) {
        graphics::raster::Page page(c.rect.right + 1, c.rect.bottom + 1);
        std::vector<double> whole, longest;
        for (int r = 0; r < runs; ++r) {
            const Timing t = draw_once(c.path, page, c.rect);
            whole.push_back(t.whole);
            longest.push_back(t.longest);
        }
        std::printf("| %s | %.1f | %.1f |\n", c.label.c_str(), median(whole), median(longest));
        std::fflush(stdout);
        std::remove(c.path.c_str());
    }
    ::rmdir(dir.c_str());
    return 0;
}
