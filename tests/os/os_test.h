// What the tests of graphics/os/ share: a name that must not open, and what
// the refusal must say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/os.h"

namespace os_test {

namespace os = graphics::os;

// n bytes that differ from their neighbours.
std::vector<std::uint8_t> counting(std::size_t n);

struct RefusedCase {
    const char* name;
    std::string path;
    os::Refusal refusal;
    std::string why;  // the system's reason, for what it would not open
};

// Opening the case's path gives no file, the case's refusal and its reason.
void expect_refused(const RefusedCase& c);

}  // namespace os_test
