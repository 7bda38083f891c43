// The kit's clock, and a sleep that ends no earlier than its deadline.
#pragma once

#include <chrono>
#include <thread>

namespace graphics {

using Clock = std::chrono::steady_clock;

// Sleeps until the clock has reached the deadline. std::this_thread's own
// sleep_until may end before it: MinGW-w64's threads end a sleep up to 1 ms
// early, which would make every pause shorter than asked.
inline void sleep_until_reached(Clock::time_point deadline) {
    while (Clock::now() < deadline) std::this_thread::sleep_until(deadline);
}

}  // namespace graphics
