// The kit's drawing and picture reading under Google Benchmark, each beside a
// plain reference measured in the same run: memset and memcpy of the bytes a
// drawing operation writes, libjpeg-turbo's own decode of the same file. The
// kit runs in its headless window, so nothing but the kit is measured. Prints
// two tables of medians.
//
//   kit_bench [google benchmark flags]
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics.h"
#include "photo.h"
#include "raster.h"
#include "scaled.h"

namespace {

constexpr int kSide = 400;
constexpr std::size_t kPageBytes = std::size_t(kSide) * kSide * 4;

// A block of the kit's own making for the rectangle, its pixels set to a pattern.
std::vector<std::uint32_t> make_block(int width, int height, std::uint32_t seed) {
    std::vector<std::uint32_t> block(imagesize(0, 0, width - 1, height - 1) / 4);
    getimage(0, 0, width - 1, height - 1, block.data());
    for (std::size_t i = 4; i < block.size(); ++i) block[i] = (std::uint32_t(i) * 2654435761u ^ seed) & 0xFFFFFF;
    return block;
}

struct Blocks {
    std::vector<std::uint32_t> background = make_block(kSide + 1, kSide + 1, 0x5A5A5A);
    std::vector<std::uint32_t> other_background = make_block(kSide + 1, kSide + 1, 0xA5A5A5);
    std::vector<std::uint32_t> car = make_block(159, 54, 0x123456);
    std::vector<std::uint32_t> mask = make_block(159, 54, 0xFFFFFF);
};
Blocks& blocks() {
    static Blocks b;
    return b;
}

// The bytes each drawing benchmark writes on the page; the reference rows of
// the table are memset and memcpy of as many bytes.
std::vector<std::pair<std::string, std::size_t>>& written_bytes() {
    static std::vector<std::pair<std::string, std::size_t>> m;
    return m;
}

void bench_memset(benchmark::State& state) {
    std::vector<unsigned char> dst(std::size_t(state.range(0)));
    for (auto _ : state) {
        std::memset(dst.data(), 0, dst.size());
        benchmark::ClobberMemory();
    }
}

void bench_memcpy(benchmark::State& state) {
    std::vector<unsigned char> src(std::size_t(state.range(0)), 7), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), dst.size());
        benchmark::ClobberMemory();
    }
}

void bench_cleardevice(benchmark::State& state) {
    for (auto _ : state) {
        cleardevice();
        benchmark::ClobberMemory();
    }
}

// The clear made real: one pixel drawn after it needs every pixel black.
void bench_cleardevice_then_pixel(benchmark::State& state) {
    std::vector<std::uint32_t> pixel = make_block(1, 1, 0);
    for (auto _ : state) {
        cleardevice();
        putimage(0, 0, pixel.data(), OR_PUT);
        benchmark::ClobberMemory();
    }
}

void bench_put(benchmark::State& state, const std::vector<std::uint32_t>* block, int left, int top, int op) {
    for (auto _ : state) {
        putimage(left, top, block->data(), op);
        benchmark::ClobberMemory();
    }
}

// Two pictures in turn, so that every pixel of the page changes each time.
void bench_put_alternating(benchmark::State& state) {
    const Blocks& b = blocks();
    bool other = false;
    for (auto _ : state) {
        putimage(0, 0, (other ? b.other_background : b.background).data(), COPY_PUT);
        other = !other;
        benchmark::ClobberMemory();
    }
}

// One frame as the animation draws it, on pages 0 and 1 in turn, the car
// stepping along its whole run.
void bench_frame(benchmark::State& state) {
    const Blocks& b = blocks();
    int x = 0, d = 3, p = 0;
    for (auto _ : state) {
        setactivepage(p);
        p = 1 - p;
        cleardevice();
        putimage(0, 0, b.background.data(), COPY_PUT);
        putimage(x - 80, 200, b.mask.data(), AND_PUT);
        putimage(x - 80, 200, b.car.data(), OR_PUT);
        benchmark::ClobberMemory();
        x += d;
        if (x < 0 || x > 400) d = -d;
    }
}

// The scaled show (graphics/scaled.h): a whole 400 x 400 page scaled into a
// show of `side` x `side`, exactly at 800 and filtered at 600, beside the
// memcpy of the show's bytes, which a page put at that size costs.
void bench_scale_page(benchmark::State& state, int side) {
    graphics::raster::Page page(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) page.row_for_write(y)[x] = std::uint32_t(x * 2654435761u ^ y * 40503u) & 0xFFFFFF;
    std::vector<std::uint32_t> show(std::size_t(side) * std::size_t(side));
    const graphics::scaled::Scaler scaler(kSide, kSide, side, side);
    for (auto _ : state) {
        scaler.scale(page, {0, 0, kSide, kSide}, show.data(), std::size_t(side) * 4);
        benchmark::ClobberMemory();
    }
}

// The frames of the animation on two pages, as the kit shows them at a scale:
// each drawn, prepared in the pause and shown; returns the bytes of the show
// written per frame on average over `frames` frames.
struct ScaledFrames {
    explicit ScaledFrames(int side) : show(side, side), scaled(kSide, kSide, show) {
        for (graphics::raster::Page& page : pages) page.fill(0x336699);
        scaled.repaint(pages[1]);
    }
    std::size_t frame() {
        graphics::raster::Page& page = pages[p];
        p = 1 - p;
        // The background again over the car's rows (the kit's copy of the
        // background leaves the rows that hold it alone), then the car at its
        // new place, as the animation draws them.
        const int left = std::max(0, x - 80), right = std::min(399, x + 78);
        for (int y = 200; y < 254; ++y) {
            std::uint32_t* row = page.row_for_write(y);
            std::fill_n(row, kSide, 0x336699u);
            std::fill_n(row + left, right - left + 1, 0xCC2222u);
        }
        page.mark_changed({0, 200, kSide - 1, 253});
        scaled.prepare(page);
        const graphics::scaled::Area area = scaled.present(page);
        page.clear_damage();
        show.clear_damage();
        x += d;
        if (x < 0 || x > 400) d = -d;
        return std::size_t(area.width * area.height) * 4;
    }
    graphics::raster::Page pages[2] = {graphics::raster::Page(kSide, kSide), graphics::raster::Page(kSide, kSide)};
    graphics::raster::Page show;
    graphics::scaled::ScaledShow scaled;
    int x = 0, d = 3, p = 0;
};

void bench_scaled_frame(benchmark::State& state, int side) {
    ScaledFrames frames(side);
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames.frame());
        benchmark::ClobberMemory();
    }
}

// The show's bytes a frame puts on average, for the reference rows.
std::size_t scaled_frame_bytes(int side) {
    ScaledFrames frames(side);
    std::size_t bytes = 0;
    for (int i = 0; i < 268; ++i) bytes += frames.frame();  // two whole runs of the car
    return bytes / 268;
}

std::string& folder() {
    static std::string f;
    return f;
}
std::string small_jpeg() { return folder() + "/small.jpg"; }
std::string photo_jpeg() { return folder() + "/photo.jpg"; }

void bench_readimagefile(benchmark::State& state, std::string (*file)()) {
    const std::string path = file();
    for (auto _ : state) {
        readimagefile(path.c_str(), 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
}

// libjpeg-turbo decoding the file at scale/8, with the kit's output layout,
// one row at a time into one buffer: the codec's own cost.
void bench_libjpeg(benchmark::State& state, std::string (*file)(), int scale) {
    const std::string path = file();
    std::vector<unsigned char> row;
    for (auto _ : state) {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr) {
            state.SkipWithError("no picture");
            return;
        }
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, in);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRX;
        cinfo.scale_num = unsigned(scale);
        cinfo.scale_denom = 8;
        jpeg_start_decompress(&cinfo);
        row.resize(std::size_t(cinfo.output_width) * 4);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(in);
        benchmark::DoNotOptimize(row.data());
    }
}

// Seven short repetitions, of which the table takes the median.
void repeat(benchmark::internal::Benchmark* b) { b->Repetitions(7)->MinTime(0.05)->ReportAggregatesOnly(true); }

void register_drawing() {
    const Blocks& b = blocks();
    const auto add = [](const std::string& name, std::size_t bytes, auto&& fn) {
        written_bytes().emplace_back(name, bytes);
        repeat(benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond));
    };
    add("cleardevice", kPageBytes, bench_cleardevice);
    add("cleardevice, then one pixel", kPageBytes, bench_cleardevice_then_pixel);
    add("putimage 401x401 COPY_PUT at 0,0 over itself", kPageBytes,
        [&b](benchmark::State& s) { bench_put(s, &b.background, 0, 0, COPY_PUT); });
    add("putimage 401x401 COPY_PUT at 0,0 over another picture", kPageBytes, bench_put_alternating);
    struct Place {
        const char* name;
        int left, top, columns, rows;
    };
    const Place places[] = {{"inside", 120, 200, 159, 54},
                            {"clipped left", -80, 200, 79, 54},
                            {"clipped right", 322, 200, 78, 54},
                            {"clipped top", 120, -27, 159, 27},
                            {"clipped bottom", 120, 373, 159, 27}};
    for (const auto& [op, op_name, block] : {std::tuple{AND_PUT, "AND_PUT", &b.mask}, std::tuple{OR_PUT, "OR_PUT", &b.car}})
        for (const Place& p : places) {
            const int left = p.left, top = p.top, o = op;
            const std::vector<std::uint32_t>* blk = block;
            add(std::string("putimage 159x54 ") + op_name + " " + p.name, std::size_t(p.columns) * std::size_t(p.rows) * 4,
                [=](benchmark::State& s) { bench_put(s, blk, left, top, o); });
        }
    add("frame: clear, background, mask, car", kPageBytes, bench_frame);
    add("scaled show: the whole page to 800x800 (200 %, exact)", kPageBytes * 4,
        [](benchmark::State& s) { bench_scale_page(s, 800); });
    add("scaled show: the whole page to 600x600 (150 %, filtered)", kPageBytes * 9 / 4,
        [](benchmark::State& s) { bench_scale_page(s, 600); });
    add("scaled show: a frame's change at 200 % (prepare, present)", scaled_frame_bytes(800),
        [](benchmark::State& s) { bench_scaled_frame(s, 800); });
    add("scaled show: a frame's change at 150 % (prepare, present)", scaled_frame_bytes(600),
        [](benchmark::State& s) { bench_scaled_frame(s, 600); });

    std::vector<std::size_t> sizes;
    for (const auto& [name, bytes] : written_bytes()) sizes.push_back(bytes);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    for (std::size_t n : sizes) {
        repeat(benchmark::RegisterBenchmark("memset", bench_memset)->Arg(std::int64_t(n))->Unit(benchmark::kMicrosecond));
        repeat(benchmark::RegisterBenchmark("memcpy", bench_memcpy)->Arg(std::int64_t(n))->Unit(benchmark::kMicrosecond));
    }
}

void register_pictures() {
    const auto add = [](const char* name, auto&& fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(0.2)->ReportAggregatesOnly(true);
    };
    add("readimagefile 400x400 JPEG into 401x401", [](benchmark::State& s) { bench_readimagefile(s, small_jpeg); });
    add("libjpeg 400x400 full size", [](benchmark::State& s) { bench_libjpeg(s, small_jpeg, 8); });
    add("readimagefile 6000x4000 JPEG into 401x401", [](benchmark::State& s) { bench_readimagefile(s, photo_jpeg); });
    add("libjpeg 6000x4000 full size", [](benchmark::State& s) { bench_libjpeg(s, photo_jpeg, 8); });
    add("libjpeg 6000x4000 at 1/8", [](benchmark::State& s) { bench_libjpeg(s, photo_jpeg, 1); });
}

// Collects the medians and prints the tables at the end.
class TableReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            if (run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            times_[name] = run.GetAdjustedRealTime();
            std::fprintf(stderr, ".");
        }
    }
    void Finalize() override {
        std::fprintf(stderr, "\n");
        std::printf("| drawing (page 400 x 400) | bytes written | µs | memset µs | memcpy µs | × memset | × memcpy |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
        for (const auto& [name, bytes] : written_bytes()) {
            if (!times_.count(name)) continue;
            const double t = times_[name];
            const double s = times_["memset/" + std::to_string(bytes)];
            const double c = times_["memcpy/" + std::to_string(bytes)];
            std::printf("| %s | %zu | %.2f | %.2f | %.2f | %.2f | %.2f |\n", name.c_str(), bytes, t, s, c, t / s, t / c);
        }
        std::printf("\n| picture | ms | reference | reference ms | × reference |\n|---|---:|---|---:|---:|\n");
        const struct {
            const char* name;
            const char* reference;
        } pictures[] = {
            {"readimagefile 400x400 JPEG into 401x401", "libjpeg 400x400 full size"},
            {"readimagefile 6000x4000 JPEG into 401x401", "libjpeg 6000x4000 at 1/8"},
            {"libjpeg 6000x4000 full size", "libjpeg 6000x4000 at 1/8"},
        };
        for (const auto& p : pictures) {
            if (!times_.count(p.name) || !times_.count(p.reference)) continue;
            std::printf("| %s | %.2f | %s | %.2f | %.2f |\n", p.name, times_[p.name], p.reference, times_[p.reference],
                        times_[p.name] / times_[p.reference]);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    char dir_template[] = "/tmp/kit_bench_XXXXXX";
    if (mkdtemp(dir_template) == nullptr) return 1;
    folder() = dir_template;
    std::fprintf(stderr, "kit_bench: drawing the pictures\n");
    if (!bench::write_photo_jpeg(small_jpeg(), 400, 400) || !bench::write_photo_jpeg(photo_jpeg(), 6000, 4000)) return 1;

    ::setenv("GRAPHICS_WINDOW", "headless", 1);
    initwindow(kSide, kSide, "kit_bench", 0, 0, false, true);
    register_drawing();
    register_pictures();
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(small_jpeg().c_str());
    std::remove(photo_jpeg().c_str());
    ::rmdir(dir_template);
    return 0;
}
