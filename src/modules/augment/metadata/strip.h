#pragma once
// Removing embedded metadata (camera data, location, colour profiles, text
// chunks) from an image by decoding it and writing the pixels back in the
// same format.

#include <cstdint>
#include <string>

#include "common/result.h"

namespace augment::metadata {

// Rewrites the JPEG (quality 95), PNG, GIF, WebP (lossless) or BMP file at
// `path` from its decoded first frame, through a fresh temporary sibling
// "{stem}.{ext}.tmp-strip-{uuid}" that replaces it only once it is written
// whole; answers the new size. Runs on the calling thread.
common::Result<uint64_t, std::string> strip_image_metadata(const std::string& path);

}  // namespace augment::metadata
