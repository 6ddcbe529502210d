#pragma once
// What the quick-preview window cannot read by itself, for files inside the
// staging root only: a staged file's text, capped, and a native preview of
// it as a PNG data URL. Both asynchronous.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "dispatch/row.h"
#include "modules/shell_preview/native_preview.h"

namespace commands {

inline constexpr uint64_t kMaxStashTextBytes = uint64_t{5} << 20;

// The canonical path when it lies inside (or is) the canonical staging
// root, compared component by component; else "path canonicalize: {}" or
// "path outside staging root".
common::Result<std::filesystem::path, std::string> contained_in_staging(std::string_view path);

// The file's text: whole when it is at most the cap (min(max_bytes, 5 MiB))
// long and valid UTF-8; else one read of the cap, invalid sequences replaced.
common::Result<std::string, std::string> read_stash_text(std::string_view path, uint64_t max_bytes);

// "data:image/png;base64,{}" of the premultiplied bitmap, turned back into
// straight alpha (rounded to nearest; alpha 0 written as zeros).
common::Result<std::string, std::string> preview_png_data_url(const shell_preview::NativePreview& preview);

// read_stash_text, get_native_preview_data_uri (both asynchronous).
std::vector<dispatch::Row> preview_read_rows();

}  // namespace commands
