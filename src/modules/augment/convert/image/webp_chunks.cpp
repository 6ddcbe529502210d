/*
 * Walks the chunks of a WebP file and copies those worth keeping into a second string, which
 * replaces the caller's only when the walk ends exactly at the last byte. Each early return
 * therefore leaves the input as it was.
 */
#include "modules/augment/convert/image/webp_chunks.h"

#include <cstdint>
#include <string_view>

namespace augment::image {

namespace {

uint32_t get_u32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

void put_u32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

void strip_webp_metadata(std::string& file) {
  if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WEBP") != 0) return;
  std::string out = file.substr(0, 12);
  size_t pos = 12;
  while (pos + 8 <= file.size()) {
    const std::string_view tag(file.data() + pos, 4);
    const uint64_t size = get_u32(file, pos + 4);
    // Chunk data is padded to an even length that the size field leaves out: size 5 occupies 6
    // bytes. 64 bits keep a size near 4 GiB from wrapping.
    const uint64_t padded = size + (size & 1);
    if (pos + 8 + padded > file.size()) return;
    if (tag != "EXIF" && tag != "XMP " && tag != "ICCP") {
      const size_t at = out.size();
      out.append(file, pos, 8 + padded);
      // 0x2C joins the ICC (0x20), EXIF (0x08) and XMP (0x04) flag bits.
      if (tag == "VP8X" && size >= 1) out[at + 8] = static_cast<char>(out[at + 8] & ~0x2C);
    }
    pos += 8 + padded;
  }
  if (pos != file.size()) return;
  put_u32(out, 4, static_cast<uint32_t>(out.size() - 8));
  file = std::move(out);
}

}  // namespace augment::image
