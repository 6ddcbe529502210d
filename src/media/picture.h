#pragma once
// Pictures through libvips: opened by the decoder their extension names,
// decoded top to bottom as the next step asks for lines, shrunk while they
// decode where the codec can, and resampled with Lanczos3.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <vips/vips8>

#include "common/file.h"
#include "common/result.h"

namespace media {

enum class Codec { Png, Jpeg, Gif, Webp, Bmp };

// The decoder a file extension (ASCII lower case, no dot) names: png,
// jpg/jpeg, gif, webp, bmp. The contents are never sniffed.
std::optional<Codec> codec_for_extension(std::string_view extension);

// `path` opened for reading: the system's text when it cannot be, or when
// it is a folder.
common::Result<common::Fd, std::string> open_for_reading(const std::filesystem::path& path);

// `path` opened with `codec`'s decoder. PNG, JPEG, GIF and WebP read their
// header here and their pixels only as they are asked for, from the file,
// top to bottom; a BMP is decoded whole. `shrink` above 1 asks the JPEG and
// WebP decoders for 1/shrink of the size (see load_shrink). The error is
// the system's text for the file, else the decoder's message.
common::Result<vips::VImage, std::string> open_picture(const std::filesystem::path& path, Codec codec,
                                                       int shrink = 1);

// The largest factor (1, 2, 4 or 8) by which `codec` can shrink a width x
// height picture while decoding it and still leave the Lanczos3 filter
// after it a factor to work on: two for JPEG, whose shrink averages blocks
// of the same decode; four for WebP, which scales its colour planes before
// turning them into RGB. 1 for the other codecs.
int load_shrink(Codec codec, int width, int height, int to_width, int to_height);

// A picture decoded for a given size, and the extent of the source it
// covers in its own pixels: a JPEG shrunk by 8 from 1001 px wide is 126 px
// wide and covers 125.125 of them (its last pixel averages a part block).
struct Shrunk {
  vips::VImage image;
  double width = 0;
  double height = 0;
};

// `header` (opened from `path` by open_picture) decoded again at the
// load_shrink for to_width x to_height, or `header` itself when there is
// none.
common::Result<Shrunk, std::string> open_shrunk(const std::filesystem::path& path, Codec codec,
                                                const vips::VImage& header, int to_width, int to_height);

// 8-bit sRGB with the bands the picture has (3, or 4 with alpha).
vips::VImage to_srgb8(const vips::VImage& picture);

// An 8-bit sRGB picture resampled to exactly width x height with a Lanczos3
// convolution, the picture taken as covering from_width x from_height of
// its pixels (its own size when 0). Only a picture with an alpha band has
// its colour multiplied by alpha before the filter and divided after; one
// without is filtered in 8 bits as it is. The bands are kept. Throws
// vips::VError.
vips::VImage resize_lanczos3(const vips::VImage& picture, int width, int height, double from_width = 0,
                             double from_height = 0);

// The text of a libvips error, without its trailing line break; the
// library's own error buffer is cleared.
std::string vips_message(const vips::VError& error);

}  // namespace media
