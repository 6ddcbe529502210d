#include "platform/linux/frame_shape.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace platform::linux {

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as words, byte 0 lowest");

// Pixel x of row y as one word: byte 0 lowest, alpha (byte 3) highest.
uint32_t pixel(const PixelFrame& f, uint32_t y, uint32_t x) {
  uint32_t px;
  std::memcpy(&px, f.data + static_cast<size_t>(y) * f.stride + size_t{x} * 4, 4);
  return px;
}

uint32_t alpha_of(uint32_t px) { return px >> 24; }

}  // namespace

std::vector<Run> solid_runs(const PixelFrame& f) {
  uint32_t highest = 0;
  for (uint32_t y = 0; y < f.height && highest < 255; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) highest = std::max(highest, alpha_of(pixel(f, y, x)));
  }
  std::vector<Run> runs;
  if (highest == 0) return runs;
  const uint32_t threshold = (highest + 1u) / 2u;
  for (uint32_t y = 0; y < f.height; ++y) {
    uint32_t x = 0;
    while (x < f.width) {
      while (x < f.width && alpha_of(pixel(f, y, x)) < threshold) ++x;
      const uint32_t start = x;
      while (x < f.width && alpha_of(pixel(f, y, x)) >= threshold) ++x;
      if (x > start) runs.push_back({static_cast<int>(start), static_cast<int>(y), static_cast<int>(x - start)});
    }
  }
  return runs;
}

namespace {

// min(255, (c * 255 + a / 2) / a) for every alpha a and channel c; 0 for a = 0.
using Unpremultiply = std::array<std::array<uint8_t, 256>, 256>;

const Unpremultiply& unpremultiply() {
  static const Unpremultiply table = [] {
    Unpremultiply t{};
    for (unsigned a = 1; a < 256; ++a) {
      for (unsigned c = 0; c < 256; ++c) t[a][c] = static_cast<uint8_t>(std::min(255u, (c * 255u + a / 2) / a));
    }
    return t;
  }();
  return table;
}

}  // namespace

void opaque_pixels(const PixelFrame& f, uint8_t* out, int out_stride) {
  const Unpremultiply& table = unpremultiply();
  for (uint32_t y = 0; y < f.height; ++y) {
    uint8_t* dst = out + static_cast<size_t>(y) * out_stride;
    // Runs of one colour (the bar's middle, its shadow, the clear parts)
    // are the most of a frame: a pixel like the last is done like it.
    uint32_t last_in = 0, last_out = 0xFF000000u;
    for (uint32_t x = 0; x < f.width; ++x) {
      const uint32_t px = pixel(f, y, x);
      if (px != last_in) {
        const auto& t = table[alpha_of(px)];
        last_in = px;
        last_out = uint32_t{t[px & 0xFF]} | uint32_t{t[(px >> 8) & 0xFF]} << 8 | uint32_t{t[(px >> 16) & 0xFF]} << 16 |
                   0xFF000000u;
      }
      std::memcpy(dst + size_t{x} * 4, &last_out, 4);
    }
  }
}

}  // namespace platform::linux
