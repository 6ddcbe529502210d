/*
 * Decodes BMP bytes held in memory through stb_image, compiled into this unit by the macros set
 * before its include, and copies the result into an RgbaImage that owns its pixels.
 */
#include "modules/stash/preview/bmp_decode.h"

#include <climits>
#include <cstdlib>

// The one definition of stb_image in the program: BMP only, no stdio, all
// functions local to this file.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace stash::preview {

std::optional<RgbaImage> decode_bmp(std::string_view bytes) {
  // The library takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  // The last argument asks for four channels whatever the file holds, so a 2 by 3 image gives 2 *
  // 3 * 4 = 24 bytes; `channels` receives the file's own count.
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (data == nullptr || w <= 0 || h <= 0) {
    stbi_image_free(data);
    return std::nullopt;
  }
  RgbaImage image;
  image.width = static_cast<uint32_t>(w);
  image.height = static_cast<uint32_t>(h);
  image.pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(data);
  return image;
}

}  // namespace stash::preview
