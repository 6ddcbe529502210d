/*
 * Brings pixels from two sources into the one layout of NativePreview: straight RGBA is multiplied
 * by its alpha in place, and cairo words, which are premultiplied already, are only reordered into
 * tightly packed rows.
 */
#include "modules/shell_preview/native_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace shell_preview {

std::optional<NativePreview> premultiplied(std::vector<uint8_t> rgba, uint32_t width, uint32_t height) {
  // The size check also protects the loop, which reads four bytes at a time. The product is
  // widened to size_t before it is multiplied.
  if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return std::nullopt;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // For example colour 200 with alpha 128 gives 200 * 0.502 = 100.4, stored as 100.
    const float factor = static_cast<float>(rgba[i + 3]) / 255.0f;
    for (size_t c = 0; c < 3; ++c) {
      const float v = std::round(static_cast<float>(rgba[i + c]) * factor);
      rgba[i + c] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
  }
  return NativePreview{std::move(rgba), width, height};
}

NativePreview from_cairo_argb32(const uint8_t* data, int stride, uint32_t width, uint32_t height) {
  NativePreview out{std::vector<uint8_t>(static_cast<size_t>(width) * height * 4), width, height};
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are found by the stride, which may be larger than width * 4; the output has no such
    // padding.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* dst = out.rgba.data() + static_cast<size_t>(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      // ARGB32 is a native-endian 32-bit word: A in the top byte.
      const uint32_t px = row[x];
      dst[4 * x + 0] = static_cast<uint8_t>(px >> 16);
      dst[4 * x + 1] = static_cast<uint8_t>(px >> 8);
      dst[4 * x + 2] = static_cast<uint8_t>(px);
      dst[4 * x + 3] = static_cast<uint8_t>(px >> 24);
    }
  }
  return out;
}

}  // namespace shell_preview
