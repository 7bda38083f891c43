// The picture log: a line written and flushed at once, so that a program
// that ends or crashes right after leaves its lines behind.
#include "picture/picture_log.h"

#include <new>
#include <string>

#include "printable.h"

namespace graphics::picture {
namespace {

// Never torn down: a picture read by an exit handler may still be logged.
std::shared_ptr<Output>& log_file = *new std::shared_ptr<Output>;

}  // namespace

void log_to(std::shared_ptr<Output> file) { log_file = std::move(file); }

void log_not_drawn(const char* name, std::string_view why) {
    std::FILE* out = log_file ? log_file->stream() : nullptr;
    if (out == nullptr) return;
    try {
        const std::string line = (name ? printable(name) : "(null)") + ": " + printable(why);
        std::fprintf(out, "%s\n", line.c_str());
        log_file->flush();
    } catch (const std::bad_alloc&) {
        // no memory for the line: the picture goes unlogged, as it goes undrawn
    }
}

}  // namespace graphics::picture
