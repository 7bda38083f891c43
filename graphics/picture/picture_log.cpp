// The picture log: a line written and flushed at once, so that a program
// that ends or crashes right after leaves its lines behind.
#include "picture/picture_log.h"

#include <new>
#include <string>

#include "printable.h"

namespace graphics::picture {
namespace {

std::FILE* log_file = nullptr;

}  // namespace

void log_to(std::FILE* file) { log_file = file; }

void log_not_drawn(const char* name, std::string_view why) {
    if (log_file == nullptr) return;
    try {
        const std::string line = (name ? printable(name) : "(null)") + ": " + printable(why);
        std::fprintf(log_file, "%s\n", line.c_str());
        std::fflush(log_file);
    } catch (const std::bad_alloc&) {
        // no memory for the line: the picture goes unlogged, as it goes undrawn
    }
}

}  // namespace graphics::picture
