// Photo-like pictures for the benchmarks, made at bench time: smooth light and
// colour with edges, texture and sensor-like noise, so that a JPEG codec does
// the work it does on a camera's photo (large pictures are never shipped).
#pragma once

#include <string>

#include "picture_write.h"

namespace bench {

pictures::Image photo(int width, int height);

// Writes photo(width, height) as a JPEG of quality 90; false on failure.
bool write_photo_jpeg(const std::string& path, int width, int height);

}  // namespace bench
