// What the runner's files share between them (tests/support/process*.cpp).
#pragma once

#include <chrono>

namespace support {

// `limit` from now; the furthest moment there is for duration::max().
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::duration limit);

// The time left until `deadline`, in whole milliseconds, at most `most`.
std::chrono::milliseconds left_until(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds most);

}  // namespace support
