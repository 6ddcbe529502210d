#pragma once
// Removing embedded metadata (camera data, location, colour profiles, text
// chunks) from a stashed image by decoding it and writing the pixels back in
// the same format; the dock's "remove metadata" action uses the same routine.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "dispatch/row.h"

namespace commands {

// Rewrites the JPEG (quality 95), PNG, GIF, WebP (lossless) or BMP file at
// `path` from its decoded first frame, through a fresh temporary sibling
// "{stem}.{ext}.tmp-strip-XXXXXX" that replaces it only once it is written
// whole; answers the new size. Runs on the calling thread.
common::Result<uint64_t, std::string> strip_image_metadata(const std::string& path);

// strip_metadata_from_stash_item (asynchronous).
std::vector<dispatch::Row> metadata_rows();

}  // namespace commands
