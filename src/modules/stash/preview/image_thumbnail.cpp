/*
 * Turns an image file into a PNG no larger than the thumbnail edge, and optionally into a data
 * URL. The extension selects the format, the opened file is checked against it, and only then are
 * the bytes read and handed on for scaling.
 */
#include "modules/stash/preview/image_thumbnail.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>

#include "common/base64.h"
#include "common/file.h"
#include "media/picture.h"
#include "modules/stash/preview/extension.h"

namespace stash::preview {

ThumbnailSize thumbnail_size(uint32_t width, uint32_t height) {
  // 1024x512 gives scale 0.25 and 256x128. The floor of 1 in the divisor prevents division by zero
  // for a 0x0 picture.
  float scale = static_cast<float>(kThumbnailEdge) /
                static_cast<float>(std::max({width, height, uint32_t{1}}));
  auto side = [scale](uint32_t v) {
    float r = std::round(static_cast<float>(v) * scale);
    // Converting an out-of-range float to an integer is undefined, so both ends are clamped before
    // the cast.
    uint32_t s = r <= 0.0f ? 0u : r >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(r);
    // For 10000x10 the short side rounds from 0.256 to 0, and is raised to 1.
    return std::max(s, uint32_t{1});
  };
  return {side(width), side(height)};
}

std::optional<std::string> image_thumbnail_png(const std::string& path) {
  auto ext = file_extension(path);
  auto format = ext ? media::format_for_extension(*ext) : std::nullopt;
  if (!format) return std::nullopt;
  auto fd = common::open_file(path, O_RDONLY | O_NOCTTY);
  if (!fd || !media::check_picture_file(fd->get(), *format)) return std::nullopt;
  auto bytes = common::read_all(fd->get());
  if (!bytes || bytes->empty()) return std::nullopt;
  return media::fitted_png(*format, *bytes, [](media::PictureSize source) {
    const ThumbnailSize size = thumbnail_size(source.width, source.height);
    return media::PictureSize{size.width, size.height};
  });
}

std::optional<std::string> image_thumbnail(const std::string& path) {
  auto png = image_thumbnail_png(path);
  if (!png) return std::nullopt;
  return "data:image/png;base64," + common::base64_encode(*png);
}

}  // namespace stash::preview
