#include "platform/linux/frame_shape.h"

#include <algorithm>

namespace platform::linux {

std::vector<Run> solid_runs(const PixelFrame& f) {
  uint8_t highest = 0;
  for (uint32_t y = 0; y < f.height; ++y) {
    const uint8_t* row = f.data + static_cast<size_t>(y) * f.stride;
    for (uint32_t x = 0; x < f.width; ++x) highest = std::max(highest, row[x * 4 + 3]);
  }
  std::vector<Run> runs;
  if (highest == 0) return runs;
  const unsigned threshold = (highest + 1u) / 2u;
  for (uint32_t y = 0; y < f.height; ++y) {
    const uint8_t* row = f.data + static_cast<size_t>(y) * f.stride;
    uint32_t x = 0;
    while (x < f.width) {
      while (x < f.width && row[x * 4 + 3] < threshold) ++x;
      const uint32_t start = x;
      while (x < f.width && row[x * 4 + 3] >= threshold) ++x;
      if (x > start) runs.push_back({static_cast<int>(start), static_cast<int>(y), static_cast<int>(x - start)});
    }
  }
  return runs;
}

void opaque_pixels(const PixelFrame& f, uint8_t* out, int out_stride) {
  for (uint32_t y = 0; y < f.height; ++y) {
    const uint8_t* src = f.data + static_cast<size_t>(y) * f.stride;
    uint8_t* dst = out + static_cast<size_t>(y) * out_stride;
    for (uint32_t x = 0; x < f.width; ++x) {
      const uint8_t* s = src + x * 4;
      uint8_t* d = dst + x * 4;
      const unsigned a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (s[c] * 255u + a / 2) / a));
      d[3] = 255;
    }
  }
}

}  // namespace platform::linux
