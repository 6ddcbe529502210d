/*
 * Reads a picture's size straight from its header bytes, refuses malformed headers and sizes over
 * the pixel budget, then decodes and resamples. open_picture runs check_picture before any decoder
 * gets the bytes; BMP then comes back as pixels in memory, while the other formats come back as
 * lazy libvips images that read the caller's bytes later, so those bytes must outlive the image.
 * load_shrink picks how far the codec may shrink, open_shrunk reopens the picture at that factor,
 * and the size it reports goes into resize_lanczos3 to set the remaining scale.
 */
#include "media/picture.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

#include <fmt/format.h>

#include "common/file.h"
#include "media/bmp.h"
#include "media/preshrink.h"
#include "media/vips.h"
#include "media/vips_picture.h"

namespace media {
namespace {

using Size = common::Result<PictureSize, std::string>;

// The readers here do no bounds check: callers test the length first. Each byte goes through
// uint8_t because a signed char holding 0xFF would otherwise widen to 0xFFFFFFFF.
uint32_t be32(std::string_view b, size_t at) {
  return (uint32_t{static_cast<uint8_t>(b[at])} << 24) | (uint32_t{static_cast<uint8_t>(b[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(b[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(b[at + 3])};
}
uint32_t be16(std::string_view b, size_t at) {
  return (uint32_t{static_cast<uint8_t>(b[at])} << 8) | uint32_t{static_cast<uint8_t>(b[at + 1])};
}
uint32_t le16(std::string_view b, size_t at) {
  return uint32_t{static_cast<uint8_t>(b[at])} | (uint32_t{static_cast<uint8_t>(b[at + 1])} << 8);
}
uint32_t le24(std::string_view b, size_t at) { return le16(b, at) | (uint32_t{static_cast<uint8_t>(b[at + 2])} << 16); }
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Signature, then IHDR as the first chunk. Refuse walks every chunk up to
// IEND: a chunk cut short or a critical chunk whose CRC does not match is
// damage the decoder would otherwise paper over with empty rows.
Size png_size(std::string_view b, Damage damage) {
  if (b.substr(0, 8) != kPngSignature) return common::err(std::string("not a PNG file"));
  // The signature, the chunk's length and type, 13 bytes of IHDR data and a CRC make 33 bytes,
  // which covers the reads at 12, 16 and 20 below.
  if (b.size() < 8 + 8 + 13 + 4) return common::err(std::string("the PNG header is cut short"));
  if (b.substr(12, 4) != "IHDR") return common::err(std::string("the PNG file does not start with its IHDR chunk"));
  const PictureSize size{be32(b, 16), be32(b, 20)};
  if (damage == Damage::Tolerate) return size;
  for (size_t at = 8;;) {
    // Length, type and CRC take 12 bytes. A file of only its 33 header bytes gets here with at =
    // 33 and 0 bytes left, and is refused for want of an IEND. The next check keeps at within b,
    // so the subtraction cannot wrap.
    if (b.size() - at < 12) return common::err(fmt::format("the PNG file is cut short at byte {}", at));
    const uint32_t length = be32(b, at);
    const std::string_view type = b.substr(at + 4, 4);
    if (length > 0x7fffffffu || b.size() - at - 12 < length)
      return common::err(fmt::format("the PNG file is cut short: chunk {} at byte {} runs past its end", type, at));
    const bool critical = (static_cast<uint8_t>(type[0]) & 0x20) == 0;
    if (critical) {
      const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(b.data() + at + 4), length + 4);
      if (crc != be32(b, at + 8 + length))
        return common::err(fmt::format("the PNG chunk {} at byte {} fails its CRC check", type, at));
    }
    if (type == "IEND") return size;
    at += 12 + size_t{length};
  }
}

bool is_frame_marker(uint8_t m) {
  // The markers left out lie in the same range but carry no frame size: C4 holds Huffman tables,
  // C8 is reserved and CC sets up arithmetic coding.
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// The frame header (SOFn) found by walking the marker segments; `cut`, when
// given, tells whether the bytes ran out before it.
Size jpeg_size(std::string_view b, bool* cut = nullptr) {
  if (b.size() < 3 || static_cast<uint8_t>(b[0]) != 0xFF || static_cast<uint8_t>(b[1]) != 0xD8)
    return common::err(std::string("not a JPEG file"));
  size_t at = 2;
  for (;;) {
    // Bytes between segments and fill bytes are skipped, as decoders do.
    while (at < b.size() && static_cast<uint8_t>(b[at]) != 0xFF) ++at;
    while (at < b.size() && static_cast<uint8_t>(b[at]) == 0xFF) ++at;
    if (at >= b.size()) break;
    const uint8_t marker = static_cast<uint8_t>(b[at++]);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return common::err(std::string("the JPEG file has no frame header"));
    if (b.size() - at < 2) break;
    const uint32_t length = be16(b, at);
    if (length < 2) return common::err(fmt::format("the JPEG segment at byte {} is invalid", at - 2));
    if (is_frame_marker(marker)) {
      // From at on come 2 bytes of length, 1 of precision, 2 of height and 2 of width, 7 in all;
      // the height stands before the width.
      if (length < 8 || b.size() - at < 7) break;
      return PictureSize{be16(b, at + 5), be16(b, at + 3)};
    }
    // length counts its own two bytes, so this lands just after the segment. It may land past the
    // end of b, as with long metadata in a file's head; the loops then stop and the header counts
    // as cut short.
    at += length;
  }
  if (cut) *cut = true;
  return common::err(std::string("the JPEG header is cut short"));
}

// The logical screen, widened to every frame that reaches past it (a
// decoder's canvas holds them all).
Size gif_size(std::string_view b) {
  if (b.size() < 6 || (b.substr(0, 6) != "GIF87a" && b.substr(0, 6) != "GIF89a"))
    return common::err(std::string("not a GIF file"));
  if (b.size() < 13) return common::err(std::string("the GIF header is cut short"));
  uint32_t width = le16(b, 6), height = le16(b, 8);
  // A colour table has 2^(n+1) entries of 3 bytes, n being the low three bits: flags 0xF7 give 3
  // << 8 = 768 bytes, and a clear top bit means no table.
  auto table = [](uint8_t flags) -> size_t { return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0; };
  size_t at = 13 + table(static_cast<uint8_t>(b[10]));
  // Sub-blocks start with their length and end at a zero length. at can run past the end of b
  // here, which ends this loop and the one below.
  auto skip_blocks = [&] {
    while (at < b.size()) {
      const size_t n = static_cast<uint8_t>(b[at]);
      at += 1 + n;
      if (n == 0) return;
    }
  };
  while (at < b.size()) {
    const uint8_t kind = static_cast<uint8_t>(b[at]);
    if (kind == 0x21) {
      at += 2;
      skip_blocks();
    } else if (kind == 0x2C) {
      if (b.size() - at < 10) break;
      // A 100-pixel screen with a frame 40 wide at left 80 becomes 120 wide. Sums of two 16-bit
      // values cannot overflow here.
      width = std::max(width, le16(b, at + 1) + le16(b, at + 5));
      height = std::max(height, le16(b, at + 3) + le16(b, at + 7));
      // The extra byte is the LZW minimum code size, which sits between the local colour table and
      // the sub-blocks.
      at += 10 + table(static_cast<uint8_t>(b[at + 9])) + 1;
      skip_blocks();
    } else {
      break;  // the trailer, or damage the decoder will report
    }
  }
  return PictureSize{width, height};
}

// The canvas of an extended file, else the size in the first bitstream.
Size webp_size(std::string_view b) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WEBP")
    return common::err(std::string("not a WebP file"));
  if (b.size() < 30) return common::err(std::string("the WebP header is cut short"));
  const std::string_view chunk = b.substr(12, 4);
  // Both sides are stored less one in 24 bits: a stored 1279 is a width of 1280.
  if (chunk == "VP8X") return PictureSize{le24(b, 24) + 1, le24(b, 27) + 1};
  if (chunk == "VP8L") {
    if (static_cast<uint8_t>(b[20]) != 0x2F) return common::err(std::string("the WebP lossless header is invalid"));
    const uint32_t bits = le32(b, 21);
    return PictureSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (chunk == "VP8 ") {
    if (b.substr(23, 3) != std::string_view("\x9d\x01\x2a", 3))
      return common::err(std::string("the WebP lossy header is invalid"));
    // The top two bits of each field are a scaling hint, not part of the size.
    return PictureSize{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
  }
  return common::err(fmt::format("the WebP file holds no picture chunk (found {})", chunk));
}

// The fields the decoder trusts, checked before it runs: header size,
// width, height (negative for top-down rows, never INT_MIN), planes, depth,
// compression.
Size bmp_size(std::string_view b) {
  if (b.size() < 2 || b.substr(0, 2) != "BM") return common::err(std::string("not a BMP file"));
  if (b.size() < 26) return common::err(std::string("the BMP header is cut short"));
  const uint32_t header = le32(b, 14);
  if (header != 12 && header != 40 && header != 56 && header != 108 && header != 124)
    return common::err(fmt::format("the BMP header size {} is not supported", header));
  if (b.size() < 14 + size_t{header}) return common::err(std::string("the BMP header is cut short"));
  int64_t width = 0, height = 0;
  uint32_t planes = 0, depth = 0, compression = 0;
  // The 12-byte header has unsigned 16-bit sides and no compression field, so compression stays 0
  // and passes the check below.
  if (header == 12) {
    width = le16(b, 18);
    height = le16(b, 20);
    planes = le16(b, 22);
    depth = le16(b, 24);
  } else {
    // Going through int32_t keeps the sign of a top-down height: 0xFFFFFF9C is -100, where the
    // plain unsigned value would be refused as too large.
    width = static_cast<int32_t>(le32(b, 18));
    height = static_cast<int32_t>(le32(b, 22));
    planes = le16(b, 26);
    depth = le16(b, 28);
    compression = le32(b, 30);
  }
  // The decoder keeps sides as int and takes the height's absolute value.
  constexpr int64_t kMaxSide = 1 << 24;
  if (width <= 0 || width > kMaxSide) return common::err(fmt::format("the BMP width {} is out of range", width));
  if (height == 0 || height < -kMaxSide || height > kMaxSide)
    return common::err(fmt::format("the BMP height {} is out of range", height));
  if (planes != 1) return common::err(fmt::format("the BMP header gives {} colour planes", planes));
  static constexpr std::array<uint32_t, 6> kDepths = {1, 4, 8, 16, 24, 32};
  if (std::find(kDepths.begin(), kDepths.end(), depth) == kDepths.end())
    return common::err(fmt::format("the BMP bit depth {} is not supported", depth));
  if (compression != 0 && compression != 3)
    return common::err(fmt::format("the BMP compression {} is not supported", compression));
  return PictureSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height < 0 ? -height : height)};
}

// Every row the header promises, after the header's own checks.
common::Status<std::string> bmp_pixels_present(std::string_view b, PictureSize size) {
  const uint64_t depth = le16(b, le32(b, 14) == 12 ? 24 : 28);
  const uint64_t offset = le32(b, 10);
  // Rows are padded to whole 4-byte words: 10 pixels of 24 bits are 240 bits, so (240 + 31) / 32 =
  // 8 words, or 32 bytes a row. The 64-bit depth makes the whole product 64-bit.
  const uint64_t needed = ((size.width * depth + 31) / 32) * 4 * size.height;
  if (offset > b.size() || b.size() - offset < needed)
    return common::err(
        fmt::format("the BMP pixel data is missing: {} bytes from byte {}, the file has {}", needed, offset, b.size()));
  return common::Unit{};
}

}  // namespace

std::optional<PictureFormat> format_for_extension(std::string_view ext) {
  if (ext == "png") return PictureFormat::Png;
  if (ext == "jpg" || ext == "jpeg") return PictureFormat::Jpeg;
  if (ext == "gif") return PictureFormat::Gif;
  if (ext == "webp") return PictureFormat::Webp;
  if (ext == "bmp") return PictureFormat::Bmp;
  return std::nullopt;
}

std::optional<PictureFormat> sniff_format(std::string_view bytes) {
  if (bytes.substr(0, 8) == kPngSignature) return PictureFormat::Png;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
  if (bytes.substr(0, 4) == "GIF8") return PictureFormat::Gif;
  // substr(8, 4) throws when there are fewer than 8 bytes, so the length test has to come first;
  // substr from 0 just gives back a shorter view.
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return PictureFormat::Webp;
  if (bytes.substr(0, 2) == "BM") return PictureFormat::Bmp;
  return std::nullopt;
}

common::Status<std::string> within_pixel_budget(uint64_t width, uint64_t height) {
  // Dividing avoids the overflow that width * height could have. At width 20000 the quotient is
  // 10000, so a height of 10000 passes and 10001 fails. A zero width would divide by zero, so it
  // skips the test and passes.
  if (width != 0 && height > kPixelBudget / width) {
    return common::err(fmt::format("the picture is {} x {} pixels, more than the limit of {} megapixels", width,
                                   height, kPixelBudget / 1'000'000));
  }
  return common::Unit{};
}

common::Result<PictureSize, std::string> check_picture(PictureFormat format, std::string_view bytes, Damage damage) {
  Size size = common::err(std::string());
  switch (format) {
    case PictureFormat::Png: size = png_size(bytes, damage); break;
    case PictureFormat::Jpeg: size = jpeg_size(bytes); break;
    case PictureFormat::Gif: size = gif_size(bytes); break;
    case PictureFormat::Webp: size = webp_size(bytes); break;
    case PictureFormat::Bmp: size = bmp_size(bytes); break;
  }
  if (!size) return size;
  TRY(within_pixel_budget(size->width, size->height));
  if (format == PictureFormat::Bmp && damage == Damage::Refuse) TRY(bmp_pixels_present(bytes, *size));
  return size;
}

common::Status<std::string> check_picture_head(PictureFormat format, std::string_view head) {
  // Only a JPEG's header may lie past the first bytes (after its metadata):
  // running out of them before the end of the file decides nothing.
  if (format == PictureFormat::Jpeg && head.size() >= kPictureHeadBytes) {
    bool cut = false;
    auto size = jpeg_size(head, &cut);
    // A broken header is an error, but one that merely lies beyond the head passes, left for
    // check_picture on the whole file to settle.
    if (!size) return cut ? common::Status<std::string>(common::Unit{}) : common::err(std::move(size).error());
    return within_pixel_budget(size->width, size->height);
  }
  // The other headers fit in the first bytes; a GIF's later frames can
  // only widen its size.
  TRY(check_picture(format, head, Damage::Tolerate));
  return common::Unit{};
}

common::Result<std::string, std::string> read_picture_head(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return common::err(common::IoError::last().message);
  auto head = common::read_up_to(fd, kPictureHeadBytes);
  if (!head) return common::err(std::move(head).error().message);
  if (::lseek(fd, 0, SEEK_SET) != 0) return common::err(common::IoError::last().message);
  return std::move(*head);
}

common::Status<std::string> check_picture_file(int fd, PictureFormat format) {
  return check_picture_head(format, TRY(read_picture_head(fd)));
}

bool is_decoder_message(std::string_view message) {
  for (std::string_view domain : {"VipsJpeg:", "vipspng:", "gifload", "webp", "VipsForeignLoad"})
    if (message.starts_with(domain)) return true;
  return false;
}

std::string vips_error_text(const vips::VError& e, std::string_view fallback) {
  std::string text = e.what();
  // libvips adds its messages to one buffer until it is cleared; left there, this text would show
  // up again in the next failure's message.
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', nl)) text.replace(nl, 1, "; ");
  return text.empty() ? std::string(fallback) : text;
}

common::Result<vips::VImage, std::string> open_picture(PictureFormat format, std::string_view bytes, Damage damage,
                                                       int shrink) {
  using vips::VImage;
  if (!ensure_vips()) return common::err(std::string("the image library could not start"));
  TRY(check_picture(format, bytes, damage));
  if (format == PictureFormat::Bmp) {
    RgbaImage raw = TRY(decode_bmp(bytes, damage));
    try {
      VImage img = VImage::new_from_memory(raw.pixels.data(), raw.pixels.size(), static_cast<int>(raw.width),
                                           static_cast<int>(raw.height), 4, VIPS_FORMAT_UCHAR);
      // raw is freed on return and new_from_memory only points at its pixels, so copy_memory has
      // to give the image pixels of its own.
      return img.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)).copy_memory();
    } catch (const vips::VError& e) {
      return common::err(vips_error_text(e, "BMP decode failed"));
    }
  }
  using Loader = VImage (*)(VipsBlob*, vips::VOption*);
  Loader loader = nullptr;
  const char* name = "";
  // JPEG reports damaged entropy data only as warnings.
  VipsFailOn strict = VIPS_FAIL_ON_ERROR;
  switch (format) {
    case PictureFormat::Png: loader = &VImage::pngload_buffer, name = "PNG"; break;
    case PictureFormat::Jpeg: loader = &VImage::jpegload_buffer, name = "JPEG", strict = VIPS_FAIL_ON_WARNING; break;
    case PictureFormat::Gif: loader = &VImage::gifload_buffer, name = "GIF"; break;
    case PictureFormat::Webp: loader = &VImage::webpload_buffer, name = "WebP"; break;
    case PictureFormat::Bmp: break;
  }
  // The blob points at the caller's bytes without copying or freeing them. The loader takes its
  // own reference to it, so both paths below drop ours.
  VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
  try {
    vips::VOption* options = VImage::option()
                                 ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                 ->set("fail_on", damage == Damage::Refuse ? strict : VIPS_FAIL_ON_ERROR);
    if (shrink > 1 && format == PictureFormat::Jpeg) options->set("shrink", shrink);
    if (shrink > 1 && format == PictureFormat::Webp) options->set("scale", 1.0 / shrink);
    // Sequential access leaves the pixels for later. Damage in them surfaces when a later step
    // pulls them, as a VError outside this try, so callers need a handler of their own.
    VImage img = loader(blob, options);
    vips_area_unref(VIPS_AREA(blob));
    return img;
  } catch (const vips::VError& e) {
    vips_area_unref(VIPS_AREA(blob));
    return common::err(vips_error_text(e, fmt::format("{} decode failed", name)));
  }
}

int load_shrink(PictureFormat format, int width, int height, int to_width, int to_height) {
  if (format != PictureFormat::Jpeg && format != PictureFormat::Webp) return 1;
  if (to_width <= 0 || to_height <= 0) return 1;
  const double factor = std::min(static_cast<double>(width) / to_width, static_cast<double>(height) / to_height);
  const double left = format == PictureFormat::Jpeg ? 2.0 : 4.0;
  // For 4000 x 3000 to 400 x 300 the factor is 10. JPEG needs 2 * 8 = 16 for shrink 8 and 2 * 4 =
  // 8 for shrink 4, so it gets 4 and decodes to 1000 x 750; WebP needs 4 * 2 = 8 for shrink 2 and
  // gets that.
  for (int shrink : {8, 4, 2}) {
    if (factor >= left * shrink) return shrink;
  }
  return 1;
}

common::Result<Shrunk, std::string> open_shrunk(PictureFormat format, std::string_view bytes, Damage damage,
                                                const vips::VImage& header, int to_width, int to_height) {
  const int shrink = load_shrink(format, header.width(), header.height(), to_width, to_height);
  if (shrink == 1) {
    // The image opened for its header is handed back as it is, so the caller must not have used up
    // its one sequential pass.
    return Shrunk{header, static_cast<double>(header.width()), static_cast<double>(header.height())};
  }
  vips::VImage image = TRY(open_picture(format, bytes, damage, shrink));
  // WebP scales to whole pixels itself; JPEG rounds a part block up.
  if (format == PictureFormat::Jpeg) {
    // A JPEG 1001 wide at shrink 4 covers 250.25 decoded pixels; passing the fraction on keeps the
    // resampler's scale exact.
    return Shrunk{image, static_cast<double>(header.width()) / shrink, static_cast<double>(header.height()) / shrink};
  }
  return Shrunk{image, static_cast<double>(image.width()), static_cast<double>(image.height())};
}

vips::VImage to_srgb8(const vips::VImage& picture) {
  vips::VImage img = picture;
  if (img.interpretation() != VIPS_INTERPRETATION_sRGB || img.format() != VIPS_FORMAT_UCHAR)
    img = img.colourspace(VIPS_INTERPRETATION_sRGB);
  if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
  return img;
}

vips::VImage resize_lanczos3(const vips::VImage& picture, int width, int height, double from_width,
                             double from_height) {
  using vips::VImage;
  const bool alpha = picture.has_alpha();
  // Colour is weighted by alpha while filtering, or the hidden colour of transparent pixels would
  // bleed into their neighbours.
  VImage img = alpha ? picture.premultiply() : picture;
  double hshrink = (from_width > 0 ? from_width : img.width()) / width;
  double vshrink = (from_height > 0 ? from_height : img.height()) / height;
  if (hshrink >= 1.0 && vshrink >= 1.0) {
    // Past the reducers' limit a box filter takes a whole factor first.
    if (const int box = preshrink_factor(hshrink); box > 1) {
      img = img.shrinkh(box);
      hshrink /= box;
    }
    if (const int box = preshrink_factor(vshrink); box > 1) {
      img = img.shrinkv(box);
      vshrink /= box;
    }
    // Down first: on 8-bit pixels the vertical pass is vectorised and the
    // across pass is not, so it should see the fewest lines (three times
    // faster for a photo halved; the same filter, rounding apart).
    if (vshrink != 1.0) img = img.reducev(vshrink, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    if (hshrink != 1.0) img = img.reduceh(hshrink, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
  } else {
    // At least one side grows here. The scales below are worked out from img after this step, so
    // they hold whatever size it leaves.
    img = preshrink_for(img, width, height);
    img = img.resize(static_cast<double>(width) / img.width(), VImage::option()
                                                                  ->set("vscale", static_cast<double>(height) / img.height())
                                                                  ->set("kernel", VIPS_KERNEL_LANCZOS3)
                                                                  ->set("gap", 0.0));
  }
  // The filters round the size on their own; make it the one asked for.
  if (img.width() != width || img.height() != height)
    img = img.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  // premultiply made the pixels floating point and a cast drops the fraction, so without rint
  // 199.9 would end as 199 rather than 200.
  if (alpha) img = img.unpremultiply().rint().cast(VIPS_FORMAT_UCHAR);
  return img;
}

}  // namespace media
