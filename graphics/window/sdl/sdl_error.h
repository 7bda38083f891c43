// What went wrong in a call into SDL, in one line: the kit's words, and SDL's
// own reason after them in parentheses where SDL gives one. Some of SDL's
// failures set no reason; those give the kit's words alone.
#pragma once

#include <SDL.h>

#include <string>

namespace graphics {

inline std::string with_sdl_reason(std::string what) {
    const char* reason = SDL_GetError();
    if (reason != nullptr && *reason != '\0') what.append(" (").append(reason).append(")");
    return what;
}

}  // namespace graphics
