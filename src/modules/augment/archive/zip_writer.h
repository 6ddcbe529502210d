#pragma once
// libzip glue shared by the archive writers and the reader: error texts and
// the fixed entry settings.

#include <cstdint>
#include <filesystem>
#include <string>

#include <zip.h>

#include "common/result.h"
#include "modules/augment/error.h"

namespace augment::archive {

// "i/o error: {}", "invalid Zip archive: {}" or "unsupported Zip archive: {}".
std::string zip_error_text(const zip_error_t* error);
std::string zip_error_text(int code);
AugmentError zip_error(zip_t* archive);

// DEFLATE level 6 (stored for folders), 1980-01-01 00:00:00, Unix mode
// 0o100644 for files and 0o40755 for folders.
common::Status<AugmentError> apply_entry_settings(zip_t* archive, zip_int64_t index, bool is_dir);

// Create or truncate the archive file (0666 before the umask), then open a
// writer on it.
common::Result<zip_t*, AugmentError> create_archive(const std::filesystem::path& path);

// Write the central directory and close; the writer is gone either way.
// An archive without entries is still written (libzip would remove it).
common::Status<AugmentError> finish_archive(zip_t* archive, const std::filesystem::path& path);

}  // namespace augment::archive
