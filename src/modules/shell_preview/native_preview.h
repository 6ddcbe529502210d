#pragma once
// A preview bitmap: premultiplied RGBA, 8 bits a channel, rows top-down.

#include <cstdint>
#include <optional>
#include <vector>

namespace shell_preview {

struct NativePreview {
  std::vector<uint8_t> rgba;  // width * height * 4 bytes: R, G, B, A
  uint32_t width = 0;
  uint32_t height = 0;
};

// Straight RGBA to premultiplied, each colour round(c * (a / 255)) in single
// precision; nothing for an empty picture.
std::optional<NativePreview> premultiplied(std::vector<uint8_t> straight_rgba, uint32_t width, uint32_t height);

// Premultiplied cairo ARGB32 pixels (B, G, R, A in memory on little-endian
// machines) to a preview.
NativePreview from_cairo_argb32(const uint8_t* data, int stride, uint32_t width, uint32_t height);

}  // namespace shell_preview
