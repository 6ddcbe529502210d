#pragma once
// PNG encoding of plain pixel rows, for callers that hold no image of the
// image library.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace media {

// The PNG of `width` x `height` straight (not premultiplied) 8-bit RGBA
// pixels in sRGB, rows top to bottom; `rgba` holds at least w x h x 4 bytes.
// Errors: "the image library could not start", or the encoder's text.
common::Result<std::string, std::string> encode_png_rgba(std::string_view rgba, uint32_t width, uint32_t height);

}  // namespace media
