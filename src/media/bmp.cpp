/*
 * Converts between BMP bytes and pixel buffers, entirely in memory. Decoding validates the bytes,
 * lets stb_image expand them and copies the result into an image that owns its pixels. Encoding
 * does not use stb_image: it appends a 54-byte header and then the rows to a string. The two
 * directions share no state.
 */
#include "media/bmp.h"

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
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace media {

common::Result<RgbaImage, std::string> decode_bmp(std::string_view bytes, Damage damage) {
  TRY(check_picture(PictureFormat::Bmp, bytes, damage));
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return common::err(std::string("the BMP file is too large"));
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds, which is why the copy below counts four
  // bytes a pixel.
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (data == nullptr || w <= 0 || h <= 0) {
    // The reason is kept per thread.
    const char* reason = stbi_failure_reason();
    // Freeing null is harmless, so one path serves both a failed decode and unusable dimensions.
    stbi_image_free(data);
    return common::err(std::string(reason ? reason : "the BMP file could not be decoded"));
  }
  RgbaImage image;
  image.width = static_cast<uint32_t>(w);
  image.height = static_cast<uint32_t>(h);
  image.pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(data);
  return image;
}

namespace {

void put_u16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
// Low half first, and low byte first within it: little-endian output whatever the host's byte
// order.
void put_u32(std::string& s, uint32_t v) {
  put_u16(s, v & 0xffff);
  put_u16(s, v >> 16);
}

}  // namespace

std::string encode_bmp(const RawPixels& pixels) {
  const bool alpha = pixels.channels == 2 || pixels.channels == 4;
  const uint32_t out_channels = alpha ? 4 : 3;
  // Rows are padded to a multiple of four bytes: 5 RGB pixels take 15 bytes, and (15 + 3) & ~3
  // gives 16.
  const uint32_t row = (pixels.width * out_channels + 3) & ~3u;
  const uint32_t image_size = row * pixels.height;
  const uint32_t header = 14 + 40;
  std::string out;
  out.reserve(header + image_size);
  out += "BM";
  put_u32(out, header + image_size);
  put_u32(out, 0);
  put_u32(out, header);
  put_u32(out, 40);
  put_u32(out, pixels.width);
  put_u32(out, pixels.height);  // positive: rows bottom-up
  put_u16(out, 1);
  put_u16(out, static_cast<uint32_t>(out_channels * 8));
  put_u32(out, 0);  // BI_RGB
  put_u32(out, image_size);
  put_u32(out, 2835);
  put_u32(out, 2835);
  put_u32(out, 0);
  put_u32(out, 0);
  const int n = pixels.channels;
  // The test comes before the decrement, so the unsigned y runs from height - 1 down to 0, and a
  // height of zero writes no rows.
  for (uint32_t y = pixels.height; y-- > 0;) {
    const char* src = pixels.bytes.data() + static_cast<size_t>(y) * pixels.width * n;
    size_t written = 0;
    for (uint32_t x = 0; x < pixels.width; ++x, src += n) {
      const char r = src[0];
      // With one or two channels the grey value is repeated for green and blue.
      const char g = n >= 3 ? src[1] : src[0];
      const char b = n >= 3 ? src[2] : src[0];
      out += b;
      out += g;
      out += r;
      // Alpha is the last channel: index 1 for grey with alpha, 3 for RGBA.
      if (alpha) out += src[n - 1];
      written += out_channels;
    }
    out.append(row - written, '\0');
  }
  return out;
}

}  // namespace media
