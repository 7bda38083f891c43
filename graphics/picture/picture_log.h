// The picture log (GRAPHICS_PICTURE_LOG in the table of graphics/settings.cpp,
// which says what its lines hold): for a user who wonders why a picture does
// not appear, a line per picture that readimagefile did not draw. Off unless
// the setting names a file.
#pragma once

#include <memory>
#include <string_view>

#include "output.h"

namespace graphics::picture {

// From now on the log's lines go to `file` (opened by the settings, kept open
// as long as the process); nothing does nothing.
void log_to(std::shared_ptr<Output> file);

// readimagefile drew nothing of the file `name` (as the program gave it, null
// included), for the reason `why`.
void log_not_drawn(const char* name, std::string_view why);

}  // namespace graphics::picture
