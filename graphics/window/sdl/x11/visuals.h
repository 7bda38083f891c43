// What the X11 presenters ask of a visual, in the X11 part.
#pragma once

#include <X11/Xlib.h>

namespace graphics {

// Whether the visual keeps red, green and blue where a page's pixel does
// (0x00RRGGBB).
bool has_page_channels(const Visual* visual);

// Whether the visual is true colour. On a direct-colour visual SDL gives the
// window colour maps that map each value to itself, as true colour does.
bool is_true_colour(const Visual* visual);

}  // namespace graphics
