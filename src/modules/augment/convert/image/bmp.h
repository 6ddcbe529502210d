#pragma once
// A small BMP writer (decoding is stash::preview::decode_bmp).

#include <cstdint>
#include <string>
#include <string_view>


namespace augment::image {

struct RawPixels {
  std::string bytes;  // rows top-down, `channels` bytes a pixel
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;   // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
};

// 24-bit BMP for 1 to 3 channels (grey is widened), 32-bit BGRA for 2 and 4.
std::string encode_bmp(const RawPixels& pixels);

}  // namespace augment::image
