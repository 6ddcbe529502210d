#pragma once
// Pictures in the formats we decode (PNG, JPEG, GIF, WebP, BMP): the one
// door every decode goes through. The header is read first, by our own
// readers, and a picture above the pixel budget is refused before any
// decoder allocates for it. Pixels are then decoded top to bottom as the
// next step asks for lines, shrunk while they decode where the codec can,
// and resampled with Lanczos3.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace media {

enum class PictureFormat { Png, Jpeg, Gif, Webp, Bmp };

// By a lower-case file extension: png, jpg or jpeg, gif, webp, bmp.
std::optional<PictureFormat> format_for_extension(std::string_view ext);

// By the leading bytes, for pictures whose name does not say (thumbnailer
// output, icons).
std::optional<PictureFormat> sniff_format(std::string_view bytes);

// Far above any photograph; a header that claims more is refused.
inline constexpr uint64_t kPixelBudget = 200'000'000;

// "the picture is {w} x {h} pixels, more than the limit of 200 megapixels"
common::Status<std::string> within_pixel_budget(uint64_t width, uint64_t height);

struct PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(PictureSize, PictureSize) = default;
};

// How a decode meets damage. Strict: any damage the file shows (a chunk cut
// short or failing its checksum, missing pixel data, a decoder error or, for
// JPEG, a decoder warning) fails with its message, so a damaged file never
// becomes a replacement. Lenient: what the decoder can recover is shown.
enum class Damage { Refuse, Tolerate };

// The size that `bytes`' header declares for a picture in `format`, read
// without decoding pixels, with its fields checked and within the budget.
// Refuse also walks the PNG chunks and checks that BMP pixel data is there.
common::Result<PictureSize, std::string> check_picture(PictureFormat format, std::string_view bytes, Damage damage);

// How many of a file's first bytes check_picture_head looks at.
inline constexpr size_t kPictureHeadBytes = 64 * 1024;

// What `head`, the first kPictureHeadBytes of a file (all of it when
// shorter), shows of its header in `format`, before the rest is read: an
// error here is one that check_picture would give for the whole file, so a
// file that is no such picture costs only its first bytes.
common::Status<std::string> check_picture_head(PictureFormat format, std::string_view head);

// The first kPictureHeadBytes of the open file `fd` (all of it when
// shorter), read from its start wherever its offset was, and the offset
// put back at the start; the system's text when they cannot be read.
common::Result<std::string, std::string> read_picture_head(int fd);

// check_picture_head on read_picture_head(fd).
common::Status<std::string> check_picture_file(int fd, PictureFormat format);

// Decoded pixels, 8-bit straight RGBA, rows top to bottom.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

// The size a picture is wanted at, from the size its header declares.
using SizeFor = std::function<PictureSize(PictureSize)>;

// `bytes` (a picture in `format`, damage tolerated) resampled with Lanczos3
// to size_for(its size), JPEG and WebP decoded already shrunk where they
// can be, as an RGBA PNG (compression 6); none when it cannot be decoded.
std::optional<std::string> fitted_png(PictureFormat format, std::string_view bytes, const SizeFor& size_for);

// The same picture as straight RGBA; kept at its own size, only made 8-bit
// sRGB, when size_for gives that size back.
std::optional<RgbaImage> fitted_rgba(PictureFormat format, std::string_view bytes, const SizeFor& size_for);

// A PNG of any colour space and depth as 8-bit sRGB RGBA, damage refused;
// none for anything else or a header declaring more than `max_pixels`.
std::optional<RgbaImage> decode_png_rgba(std::string_view bytes, uint64_t max_pixels);

// 8-bit pixels, `bands` bytes each (1 grey, 3 RGB, 4 RGBA), rows top to
// bottom, as PNG; the library's text (or `fallback`) when it fails.
common::Result<std::string, std::string> encode_png(std::string_view pixels, uint32_t width, uint32_t height,
                                                    int bands, std::string_view fallback);

// A picture fitted into a box of box x box pixels (shrunk only), as RGBA,
// or why there is none: `refused` when its header was refused (above the
// pixel budget, impossible fields), so no other decoder is to try it.
struct BoxedPicture {
  std::optional<RgbaImage> picture;
  bool refused = false;
};

// A file of any format the image library reads. Only our formats are read
// whole, once their header is checked from the first bytes; the library
// reads any other as it needs, held to the pixel budget once its header is
// read. A file named as one of ours whose first bytes are none of them is
// refused: other decoders could read all of it to find out.
BoxedPicture boxed_picture_of_file(const std::string& path, uint32_t box);
// The same for bytes in memory (a thumbnailer's output).
BoxedPicture boxed_picture_of_bytes(const std::string& bytes, uint32_t box);

}  // namespace media
