#pragma once
// BMP files: decoding (stb_image, built with its BMP reader only) and a
// small writer of our own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "media/picture.h"

namespace media {

// The header fields are checked first (check_picture); then the reader's
// message when it cannot decode the bytes.
common::Result<RgbaImage, std::string> decode_bmp(std::string_view bytes, Damage damage);

struct RawPixels {
  std::string bytes;  // rows top-down, `channels` bytes a pixel
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;   // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
};

// 24-bit BMP for 1 to 3 channels (grey is widened), 32-bit BGRA for 2 and 4.
std::string encode_bmp(const RawPixels& pixels);

}  // namespace media
