#pragma once
// Rasterising and decoding the embedded icon images.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"
#include "modules/theme_icon/icon_bitmap.h"

namespace theme_icon {

inline constexpr const char* kLogTarget = "pebblecove_lib::modules::theme_icon";

// Renders an SVG document centred on a transparent size x size canvas,
// scaled to fit its longer side. Premultiplied RGBA; nothing (with a
// warning) when the document does not parse or draws no pixel.
std::optional<IconBitmap> rasterise_svg(std::span<const unsigned char> svg, uint32_t size);

// Decodes a PNG to straight 8-bit RGBA; the decoder's error text on failure.
common::Result<IconBitmap, std::string> decode_png(std::span<const unsigned char> png);

// The menu-bar glyph: the pre-rendered PNG, else the SVG rasterised at 88.
std::optional<IconBitmap> tray_template_image();

}  // namespace theme_icon
