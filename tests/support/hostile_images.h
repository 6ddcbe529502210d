#pragma once
// Pictures made to hurt a decoder: small files whose headers claim huge
// sizes, and pictures cut short or damaged. Written byte by byte from small
// real encodings (libvips), so the tests and the benchmarks share them.

#include <zlib.h>

#include <cstdint>
#include <string>

#include <vips/vips8>

namespace test_support::hostile {

inline void put_be32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
inline void put_be16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}
inline void put_le16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
inline void put_le32(std::string& s, size_t at, uint32_t v) {
  put_le16(s, at, v & 0xffff);
  put_le16(s, at + 2, v >> 16);
}

// A w x h sRGB picture with some structure, encoded by the suffix's saver.
inline std::string encoded(int w, int h, const char* suffix) {
  using vips::VImage;
  VImage x = VImage::xyz(w, h);
  VImage band = (x.extract_band(0) * 7 + x.extract_band(1) * 3).cast(VIPS_FORMAT_UCHAR);
  VImage rgb = VImage::bandjoin({band, band * 0 + 90, (band * -1) + 255}).cast(VIPS_FORMAT_UCHAR);
  rgb = rgb.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  void* buf = nullptr;
  size_t len = 0;
  rgb.write_to_buffer(suffix, &buf, &len);
  std::string out(static_cast<const char*>(buf), len);
  g_free(buf);
  return out;
}

// A minimal Exif block: orientation 6 and a GPS IFD with a latitude ref.
inline std::string exif_app1() {
  std::string t = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
  auto u16 = [&](uint16_t v) { t += char(v & 0xff); t += char(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
  u16(2);
  u16(0x0112); u16(3); u32(1); u16(6); u16(0);
  u16(0x8825); u16(4); u32(1); u32(8 + 2 + 24 + 4);
  u32(0);
  u16(1);
  u16(0x0001); u16(2); u32(2); t += std::string("N\0\0\0", 4);
  u32(0);
  std::string body = std::string("Exif\0\0", 6) + t;
  const uint16_t len = body.size() + 2;
  return std::string("\xff\xe1", 2) + char(len >> 8) + char(len & 0xff) + body;
}

// Byte offset of a PNG chunk's length field.
inline size_t png_chunk(const std::string& png, const char* type) { return png.find(type) - 4; }

// A real 8 x 8 PNG whose IHDR (checksum mended) claims w x h.
inline std::string png_claiming(uint32_t w, uint32_t h) {
  std::string png = encoded(8, 8, ".png");
  put_be32(png, 16, w);
  put_be32(png, 20, h);
  put_be32(png, 29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data()) + 12, 17)));
  return png;
}

// A real 8 x 8 JPEG whose frame header claims w x h.
inline std::string jpeg_claiming(uint16_t w, uint16_t h) {
  std::string jpg = encoded(8, 8, ".jpg");
  const size_t sof = jpg.find("\xFF\xC0");
  put_be16(jpg, sof + 5, h);
  put_be16(jpg, sof + 7, w);
  return jpg;
}

// A whole GIF, one 1 x 1 frame on a w x h logical screen: 35 bytes.
inline std::string gif_claiming(uint16_t w, uint16_t h) {
  std::string gif = "GIF89a";
  gif += std::string(4, '\0');
  put_le16(gif, 6, w);
  put_le16(gif, 8, h);
  gif += std::string("\x80\x00\x00", 3);              // two-colour table follows
  gif += std::string("\x00\x00\x00\xff\xff\xff", 6);  // black, white
  gif += std::string("\x2c\0\0\0\0\x01\0\x01\0\0", 10);
  gif += std::string("\x02\x02\x44\x01\x00", 5);      // LZW data of one pixel
  gif += std::string("\x00\x3b", 2);
  return gif;
}

// An extended WebP whose canvas is w x h, around a real 8 x 8 picture.
inline std::string webp_claiming(uint32_t w, uint32_t h) {
  const std::string simple = encoded(8, 8, ".webp[lossless]");
  std::string vp8x = "VP8X";
  vp8x += std::string("\x0a\0\0\0", 4);
  vp8x += std::string(10, '\0');
  for (int i = 0; i < 3; ++i) {  // 24 bits each
    vp8x[12 + i] = static_cast<char>((w - 1) >> (8 * i));
    vp8x[15 + i] = static_cast<char>((h - 1) >> (8 * i));
  }
  std::string out = "RIFF" + std::string(4, '\0') + "WEBP" + vp8x + simple.substr(12);
  put_le32(out, 4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

// A 24-bit BMP header for a w x h picture (negative h: rows top-down),
// followed by `pixel_bytes` bytes of pixel data.
inline std::string bmp_claiming(int32_t w, int32_t h, size_t pixel_bytes) {
  std::string bmp = "BM" + std::string(52, '\0');
  put_le32(bmp, 2, static_cast<uint32_t>(54 + pixel_bytes));
  put_le32(bmp, 10, 54);
  put_le32(bmp, 14, 40);
  put_le32(bmp, 18, static_cast<uint32_t>(w));
  put_le32(bmp, 22, static_cast<uint32_t>(h));
  put_le16(bmp, 26, 1);
  put_le16(bmp, 28, 24);
  return bmp + std::string(pixel_bytes, '\x7f');
}

}  // namespace test_support::hostile
