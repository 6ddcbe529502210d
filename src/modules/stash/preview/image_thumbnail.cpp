#include "modules/stash/preview/image_thumbnail.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>

#include <vips/vips8>

#include "common/base64.h"
#include "common/file.h"
#include "media/picture.h"
#include "modules/stash/preview/extension.h"

namespace stash::preview {

using vips::VImage;

ThumbnailSize thumbnail_size(uint32_t width, uint32_t height) {
  float scale = static_cast<float>(kThumbnailEdge) /
                static_cast<float>(std::max({width, height, uint32_t{1}}));
  auto side = [scale](uint32_t v) {
    float r = std::round(static_cast<float>(v) * scale);
    uint32_t s = r <= 0.0f ? 0u : r >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(r);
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
  // The header gives the size; JPEG and WebP are then decoded already
  // shrunk, to a few times the thumbnail, for the filter to finish.
  auto header = media::open_picture(*format, *bytes, media::Damage::Tolerate);
  if (!header) return std::nullopt;
  const ThumbnailSize size = thumbnail_size(static_cast<uint32_t>(header->width()),
                                            static_cast<uint32_t>(header->height()));
  const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
  auto decoded = media::open_shrunk(*format, *bytes, media::Damage::Tolerate, *header, w, h);
  if (!decoded) return std::nullopt;
  try {
    VImage thumb = media::resize_lanczos3(media::to_srgb8(decoded->image), w, h, decoded->width, decoded->height);
    if (thumb.bands() == 3) thumb = thumb.bandjoin_const({255});
    if (thumb.bands() != 4) return std::nullopt;
    void* png = nullptr;
    size_t png_size = 0;
    thumb.write_to_buffer(".png", &png, &png_size, VImage::option()->set("compression", 6));
    std::string result(static_cast<const char*>(png), png_size);
    g_free(png);
    return result;
  } catch (const vips::VError& e) {
    media::vips_error_text(e, "");  // clears the library's error buffer
    return std::nullopt;
  }
}

std::optional<std::string> image_thumbnail(const std::string& path) {
  auto png = image_thumbnail_png(path);
  if (!png) return std::nullopt;
  return "data:image/png;base64," + common::base64_encode(*png);
}

}  // namespace stash::preview
