// Where the program draws the car in a frame, and how a screenshot of a
// window's car rows is compared with the frame at an anchor: shared by the
// real-window tests on X11 and on Wayland.
#pragma once

#include <cstdint>

#include "support.h"

namespace car_frames {

// The car's rows are 200 to 253, its left edge at anchor - 80.
constexpr int kCarTop = 200;
constexpr int kCarLeftOfAnchor = 80;
// Every anchor the car can be shown at, with a margin past the turning points.
constexpr int kLowestAnchor = -3;
constexpr int kHighestAnchor = 405;

// How many pixels of the car's rows of `shot` (its row 0 being the window's
// row `top`) differ from the frame of `background`, `car` and `mask` at
// anchor x, each of the frame's colours kept at `precision` (the bits of a
// colour value the window keeps); counting stops at `enough`.
inline int car_row_differences(const support::Image& shot, int top, const support::Image& background,
                               const support::Image& car, const support::Image& mask, int x, int enough,
                               std::uint32_t precision = 0xFFFFFF) {
    int differences = 0;
    for (int j = 0; j < car.height; ++j)
        for (int px = 0; px < 400; ++px) {
            const int py = kCarTop + j, i = px - (x - kCarLeftOfAnchor);
            std::uint32_t expected = background.at(px, py);
            if (i >= 0 && i < car.width) expected = (expected & mask.at(i, j)) | car.at(i, j);
            if (shot.at(px, py - top) != (expected & precision) && ++differences >= enough) return differences;
        }
    return differences;
}

}  // namespace car_frames
