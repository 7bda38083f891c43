// A landscape of smooth gradients, hills with sharp outlines, leafy texture
// and per-pixel noise; cheap to draw at 24 megapixels.
#include "photo.h"

#include <cmath>
#include <cstdint>

namespace bench {
namespace {

std::uint32_t clamp_channel(double v) { return v < 0 ? 0 : v > 255 ? 255 : std::uint32_t(v); }

// A repeatable hash of a pixel's position: the noise of a camera sensor.
std::uint32_t hash(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y * 0x85EBCA77u + 0x27D4EB2Fu);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

}  // namespace

pictures::Image photo(int width, int height) {
    pictures::Image im(width, height);
    const double sx = 400.0 / width, sy = 400.0 / height;  // laid out as on a 400 × 400 picture
    for (int y = 0; y < height; ++y) {
        const double v = y * sy;
        for (int x = 0; x < width; ++x) {
            const double u = x * sx;
            const double hill = 180 + 25 * std::sin(u * 0.03) + 10 * std::sin(u * 0.11 + 1.0);
            double r, g, b;
            if (v < hill) {  // sky, lighter towards the horizon, with a cloud band
                const double t = v / hill;
                const double cloud = std::max(0.0, std::sin(u * 0.05 + v * 0.02) * std::sin(v * 0.09)) * 60;
                r = 60 + 140 * t + cloud;
                g = 110 + 110 * t + cloud;
                b = 190 + 50 * t + cloud;
            } else {  // fields with rows of texture
                const double t = (v - hill) / (400 - hill);
                const double leaf = 30 * std::sin(u * 0.9 + std::sin(v * 0.7) * 2) * std::sin(v * 1.3);
                r = 70 + 60 * t + leaf * 0.5;
                g = 130 - 40 * t + leaf;
                b = 50 + 20 * t;
            }
            const std::uint32_t n = hash(std::uint32_t(x), std::uint32_t(y));
            const double noise = double(int(n & 0x1F) - 16);
            im.at(x, y) = clamp_channel(r + noise) << 16 | clamp_channel(g + double(int((n >> 5) & 0x1F) - 16)) << 8 |
                          clamp_channel(b + double(int((n >> 10) & 0x1F) - 16));
        }
    }
    return im;
}

bool write_photo_jpeg(const std::string& path, int width, int height) {
    return pictures::write_file(path, pictures::encode_jpeg(photo(width, height), {.quality = 90}));
}

}  // namespace bench
