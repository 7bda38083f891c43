// The kit's limits in one place: on what it reads (picture files, the
// pictures in them, the memory their decoders may take), on the window, and
// on the settings. Each bounds the time or memory that outside input can make
// the kit spend; graphics/include/graphics.h tells a program the same figures.
// (Not limits.h: on the kit's include path that name would stand in for the
// system's <limits.h>.)
//
// A 64-bit build has the address space for all of them at once. A 32-bit build has at most
// 2 to 4 GiB of address space, which the program, its libraries and its pages
// share, so the two largest reservations, a picture file read whole and
// libjpeg's working memory, are smaller there: 64 MiB and 128 MiB, 192 MiB
// together where a 64-bit build allows 576 MiB. That leaves space beside them
// for a decoded picture of the largest size (256 MiB) in the 2 GiB that a
// 32-bit Windows process has by default. The bounds on a picture's size stay
// the same in every build, so that a picture that decodes in one draws the
// same in the other wherever the memory allows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace graphics::limits {

// Whether the address space is a 64-bit one (or larger).
inline constexpr bool kWideAddresses = sizeof(void*) >= 8;

// --- Pictures ---

// The largest picture file read at all: 256 MiB (64 MiB in a 32-bit build).
// A run-length coded BMP is read whole into memory; other files are read a
// little at a time, but none past this size.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t(kWideAddresses ? 256 : 64) << 20;

// A decoded picture (a JPEG's after its reduction while decoding) is at most
// 16384 pixels on a side and 64 megapixels in all: 256 MiB of colour values.
inline constexpr int kMaxSide = 16384;
inline constexpr std::int64_t kMaxPixels = std::int64_t(64) << 20;

// The largest JPEG decoded at all, counted before its reduction: 256
// megapixels, 16384 × 16384. A frame header may claim up to 65535 × 65535;
// such a size is refused before anything is allocated for it.
inline constexpr std::int64_t kMaxJpegSourcePixels = std::int64_t(1) << 28;

// Working memory libjpeg may take. A progressive file (or a sequential one in
// several scans) is held whole as coefficients while it decodes, whatever the
// reduction: two bytes per sample, so 300 MB for a 50-megapixel photo with
// full-resolution colour (4:4:4), less with subsampled colour. 320 MiB; in a
// 32-bit build 128 MiB, which still holds a 20-megapixel photo at 4:4:4 and a
// 40-megapixel one at 4:2:0. Past this the decode fails, as libjpeg has no
// backing store here. (A long, as libjpeg takes it: 32 bits on Windows.)
inline constexpr long kMaxJpegMemory = long(kWideAddresses ? 320 : 128) << 20;

// Each scan of a progressive JPEG passes over the whole picture, and a file
// can hold very many nearly empty scans. Usual encoders write about ten.
inline constexpr int kMaxJpegScans = 200;

// A PNG's ancillary chunks are kept only up to this many, and none,
// compressed text and colour profiles included, may take more memory than
// kMaxPngChunkBytes.
inline constexpr std::uint32_t kMaxPngChunks = 128;
inline constexpr std::size_t kMaxPngChunkBytes = std::size_t(8) << 20;

// --- The window ---

// A window's drawing area is 1 to 8192 pixels on each side.
inline constexpr int kMaxWindowSide = 8192;
// A window shows its pages at most 8 times as large (GRAPHICS_SCALE), and
// never larger than 8192 pixels on a side: where the screen's scale would
// make it larger, it shows them as they are.
inline constexpr int kMaxShowScale = 8;

// --- Settings ---

// At most this many codes in a whole key script (GRAPHICS_HEADLESS_KEYS), so
// that a script cannot make the window take unbounded time or memory; well
// past the key queue's bound.
inline constexpr long kMaxScriptedCodes = 1L << 24;

}  // namespace graphics::limits
