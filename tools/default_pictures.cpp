// The animation's default pictures, drawn: see default_pictures.h.
#include "default_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pictures {

namespace {

std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b); }

std::uint32_t mix(std::uint32_t a, std::uint32_t b, double t) {
    const auto channel = [&](int shift) {
        const double x = double((a >> shift) & 0xFF) * (1 - t) + double((b >> shift) & 0xFF) * t;
        return std::uint32_t(std::lround(x)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// Smooth 1-D noise from a few sines, for hill outlines.
double ridge(double x, double a, double b, double c) {
    return std::sin(x * a) * 0.5 + std::sin(x * b + 1.3) * 0.3 + std::sin(x * c + 0.4) * 0.2;
}

}  // namespace

Image default_background() {
    Image im(400, 400);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            // Sky: a gradient from deep blue to a pale horizon.
            std::uint32_t c = mix(rgb(40, 90, 170), rgb(200, 225, 245), std::min(1.0, y / 150.0));
            // The sun, with a soft halo.
            const double sun = std::hypot(x - 310.0, y - 60.0);
            if (sun < 26) c = rgb(255, 236, 150);
            else if (sun < 60) c = mix(rgb(255, 236, 170), c, (sun - 26) / 34);
            // Far hills, bluish; near hills, green.
            const double far = 125 + 18 * ridge(x, 0.021, 0.047, 0.11);
            const double near = 160 + 14 * ridge(x + 90, 0.016, 0.038, 0.09);
            if (y > far) c = mix(rgb(95, 125, 160), rgb(80, 110, 120), std::min(1.0, (y - far) / 40));
            if (y > near) c = mix(rgb(90, 160, 70), rgb(55, 120, 45), std::min(1.0, (y - near) / 30));
            // The road under the car (rows 200 to 253), with a verge and dashes.
            if (y >= 188 && y < 268) {
                c = rgb(70, 72, 78);
                if (y < 192 || y >= 264) c = rgb(200, 200, 190);
                if (y >= 226 && y < 230 && (x % 40) < 22) c = rgb(240, 220, 90);
            }
            // Meadow below the road, with a faint texture of grass.
            if (y >= 268) {
                c = mix(rgb(70, 150, 60), rgb(40, 100, 40), std::min(1.0, (y - 268) / 132.0));
                if (((x * 7 + y * 13) % 29) == 0) c = mix(c, rgb(150, 200, 90), 0.6);
            }
            im.at(x, y) = c;
        }
    }
    // A few trees beyond the road.
    for (int t = 0; t < 5; ++t) {
        const int cx = 30 + t * 85, base = 186;
        for (int y = base - 40; y < base; ++y)
            for (int x = cx - 16; x <= cx + 16; ++x) {
                const double leaf = std::hypot(x - cx, (y - (base - 26)) * 1.2);
                if (leaf < 15) im.at(x, y) = mix(rgb(30, 110, 40), rgb(20, 80, 30), leaf / 15);
                else if (std::abs(x - cx) <= 2 && y > base - 14) im.at(x, y) = rgb(100, 70, 40);
            }
    }
    return im;
}

namespace {

// The car's shape and colours: a red body, a cabin with windows, two wheels.
// `inside` tells whether a pixel belongs to the car; `colour` what it looks like.
struct Car {
    static constexpr int kWidth = 159, kHeight = 54;

    static bool wheel(int x, int y, int cx) { return std::hypot(x - cx, y - 42) <= 11.5; }

    static bool body(int x, int y) {
        if (y < 22 || y > 44 || x < 3 || x > 155) return false;
        // Rounded front and back corners.
        const auto corner = [&](int cx, int cy) { return std::hypot(x - cx, y - cy) <= 8; };
        if (x < 11 && y < 30) return corner(11, 30);
        if (x > 147 && y < 30) return corner(147, 30);
        return true;
    }

    static bool cabin(int x, int y) {
        if (y < 3 || y >= 22) return false;
        // The windscreen and the back slope: the cabin narrows towards its roof.
        const double t = (22 - y) / 19.0;
        return x >= 38 + 22 * t && x <= 122 - 14 * t;
    }

    static bool inside(int x, int y) { return body(x, y) || cabin(x, y) || wheel(x, y, 36) || wheel(x, y, 122); }

    static std::uint32_t colour(int x, int y) {
        for (int cx : {36, 122}) {
            const double r = std::hypot(x - cx, y - 42);
            if (r <= 11.5) return r < 4.5 ? rgb(200, 200, 205) : r < 6 ? rgb(90, 90, 95) : rgb(30, 30, 34);
        }
        if (cabin(x, y)) {
            const double t = (22 - y) / 19.0;
            const bool glass = y > 6 && y < 20 && x > 42 + 22 * t && x < 118 - 14 * t && std::abs(x - 82) > 2;
            return glass ? mix(rgb(150, 200, 230), rgb(90, 140, 190), (y - 6) / 14.0) : rgb(190, 30, 35);
        }
        if (y < 26) return rgb(230, 70, 70);                      // light on the top edge
        if (x > 150 && y < 31) return rgb(255, 240, 160);         // headlight
        if (x < 8 && y < 31) return rgb(160, 20, 20);             // tail light
        if (y == 33 && x > 20 && x < 140) return rgb(130, 15, 20);  // the door line
        return mix(rgb(205, 35, 40), rgb(140, 20, 25), (y - 26) / 18.0);
    }
};

}  // namespace

Image default_car() {
    Image car(Car::kWidth, Car::kHeight, rgb(0, 0, 0));
    for (int y = 0; y < Car::kHeight; ++y)
        for (int x = 0; x < Car::kWidth; ++x)
            if (Car::inside(x, y)) car.at(x, y) = Car::colour(x, y);
    return car;
}

Image default_mask() {
    Image mask(Car::kWidth, Car::kHeight, rgb(255, 255, 255));
    for (int y = 0; y < Car::kHeight; ++y)
        for (int x = 0; x < Car::kWidth; ++x)
            if (Car::inside(x, y)) mask.at(x, y) = rgb(0, 0, 0);
    return mask;
}

std::vector<PictureFile> default_picture_files() {
    return {{"PGS_img01.jpg", encode_jpeg(default_background(), {.quality = 92})},
            {"carro.bmp", encode_bmp(default_car(), {.bits = 24})},
            {"carroM.bmp", encode_bmp(default_mask(), {.bits = 1})}};
}

}  // namespace pictures
