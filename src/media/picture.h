#pragma once
// Pictures in the formats we decode (PNG, JPEG, GIF, WebP, BMP): the one
// door every decode goes through. The header is read first, by our own
// readers, and a picture above the pixel budget is refused before any
// decoder allocates for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vips/vips8>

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

// The picture after check_picture, not yet decoded (BMP is decoded here),
// read top to bottom as its user asks. `bytes` must outlive the image.
common::Result<vips::VImage, std::string> open_picture(PictureFormat format, std::string_view bytes, Damage damage);

// A vips failure's text, trimmed; `fallback` when vips left none. Clears
// the error buffer so the next failure does not repeat this one.
std::string vips_error_text(const vips::VError& e, std::string_view fallback);

// Whether a vips message comes from one of our formats' decoders: a picture
// read as it is used fails in whatever step pulls its pixels.
bool is_decoder_message(std::string_view message);

}  // namespace media
