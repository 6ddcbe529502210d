#pragma once
// Pictures in the formats we decode (PNG, JPEG, GIF, WebP, BMP): the one
// door every decode goes through. The header is read first, by our own
// readers, and a picture above the pixel budget is refused before any
// decoder allocates for it. Pixels are then decoded top to bottom as the
// next step asks for lines, shrunk while they decode where the codec can,
// and resampled with Lanczos3.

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

// The picture after check_picture, not yet decoded (BMP is decoded here),
// read top to bottom as its user asks. `shrink` above 1 asks the JPEG and
// WebP decoders for 1/shrink of the size (see load_shrink). `bytes` must
// outlive the image.
common::Result<vips::VImage, std::string> open_picture(PictureFormat format, std::string_view bytes, Damage damage,
                                                       int shrink = 1);

// The largest factor (1, 2, 4 or 8) by which `format` can shrink a width x
// height picture while decoding it and still leave the Lanczos3 filter
// after it a factor to work on: two for JPEG, whose shrink averages blocks
// of the same decode; four for WebP, which scales its colour planes before
// turning them into RGB. 1 for the other formats.
int load_shrink(PictureFormat format, int width, int height, int to_width, int to_height);

// A picture decoded for a given size, and the extent of the source it
// covers in its own pixels: a JPEG shrunk by 8 from 1001 px wide is 126 px
// wide and covers 125.125 of them (its last pixel averages a part block).
struct Shrunk {
  vips::VImage image;
  double width = 0;
  double height = 0;
};

// `header` (opened from `bytes` by open_picture) opened again at the
// load_shrink for to_width x to_height, or `header` itself when there is
// none.
common::Result<Shrunk, std::string> open_shrunk(PictureFormat format, std::string_view bytes, Damage damage,
                                                const vips::VImage& header, int to_width, int to_height);

// 8-bit sRGB with the bands the picture has (3, or 4 with alpha).
vips::VImage to_srgb8(const vips::VImage& picture);

// An 8-bit sRGB picture resampled to exactly width x height with a Lanczos3
// convolution, the picture taken as covering from_width x from_height of
// its pixels (its own size when 0). Only a picture with an alpha band has
// its colour multiplied by alpha before the filter and divided after; one
// without is filtered in 8 bits as it is. The bands are kept. A shrink
// past what the filter takes on one axis is started with a box filter.
// Throws vips::VError.
vips::VImage resize_lanczos3(const vips::VImage& picture, int width, int height, double from_width = 0,
                             double from_height = 0);

// A vips failure's text, trimmed; `fallback` when vips left none. Clears
// the error buffer so the next failure does not repeat this one.
std::string vips_error_text(const vips::VError& e, std::string_view fallback);

// Whether a vips message comes from one of our formats' decoders: a picture
// read as it is used fails in whatever step pulls its pixels.
bool is_decoder_message(std::string_view message);

}  // namespace media
