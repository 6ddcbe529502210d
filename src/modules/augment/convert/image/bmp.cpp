/*
 * Writes an uncompressed BMP into a string: a 14-byte file header, a 40-byte info header, then the
 * rows from last to first. The put helpers emit little-endian values whatever the host's byte
 * order. `bytes` must hold width x height x channels bytes, as its length is not checked here.
 */
#include "modules/augment/convert/image/bmp.h"

namespace augment::image {

static void put_u16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
static void put_u32(std::string& s, uint32_t v) {
  put_u16(s, v & 0xffff);
  put_u16(s, v >> 16);
}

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
  // The test comes before the decrement, so the unsigned `y` still reaches row 0 and a height of 0
  // writes no row.
  for (uint32_t y = pixels.height; y-- > 0;) {
    const char* src = pixels.bytes.data() + static_cast<size_t>(y) * pixels.width * n;
    size_t written = 0;
    for (uint32_t x = 0; x < pixels.width; ++x, src += n) {
      const char r = src[0];
      const char g = n >= 3 ? src[1] : src[0];
      const char b = n >= 3 ? src[2] : src[0];
      out += b;
      out += g;
      out += r;
      // Alpha is the last channel in both layouts: index 1 for grey, 3 for RGBA.
      if (alpha) out += src[n - 1];
      written += out_channels;
    }
    out.append(row - written, '\0');
  }
  return out;
}

}  // namespace augment::image
