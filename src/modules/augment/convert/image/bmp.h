#pragma once
// BMP files: decoding through stb_image, and a small writer.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace augment::image {

struct RawPixels {
  std::string bytes;  // rows top-down, `channels` bytes a pixel
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;   // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
};

common::Result<RawPixels, std::string> decode_bmp(std::string_view file);

// 24-bit BMP for 1 to 3 channels (grey is widened), 32-bit BGRA for 2 and 4.
std::string encode_bmp(const RawPixels& pixels);

}  // namespace augment::image
