#pragma once
// BMP decoding (stb_image, built with its BMP reader only).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace stash::preview {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // straight RGBA, rows top to bottom
};

// None when the bytes are not a BMP that the reader understands.
std::optional<RgbaImage> decode_bmp(std::string_view bytes);

}  // namespace stash::preview
