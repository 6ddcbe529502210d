#pragma once
// PNG thumbnails of image files, 256 pixels on the longer side.

#include <cstdint>
#include <optional>
#include <string>

namespace stash::preview {

inline constexpr uint32_t kThumbnailEdge = 256;

struct ThumbnailSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(ThumbnailSize, ThumbnailSize) = default;
};

// The longer side scaled to kThumbnailEdge (single precision, halves rounded
// away from zero), each side at least 1. Small images are enlarged.
ThumbnailSize thumbnail_size(uint32_t width, uint32_t height);

// The thumbnail as PNG bytes. The decoder is the one the file's extension
// names (png, jpg/jpeg, gif, webp, bmp); the content is never sniffed. None
// for any other extension, an unreadable or undecodable file.
std::optional<std::string> image_thumbnail_png(const std::string& path);

// The same as a "data:image/png;base64," URL.
std::optional<std::string> image_thumbnail(const std::string& path);

}  // namespace stash::preview
