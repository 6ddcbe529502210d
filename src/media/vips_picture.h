#pragma once
// The pictures of picture.h as libvips images, for the media layer's own
// work: the rest of the program sees only picture.h.

#include <string>
#include <string_view>

#include <vips/vips8>

#include "common/result.h"
#include "media/picture.h"

namespace media {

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
