#pragma once
// Packing one stashed file or folder into a ZIP archive and unpacking a
// stashed archive into a folder, each into a new folder under the staging root.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include <sys/types.h>

#include "common/result.h"
#include "modules/augment/archive/zip_writer.h"
#include "modules/augment/error.h"
#include "modules/stash/types.h"

namespace augment::archive {

inline constexpr const char* kUnzipThreadName = "pebblecove-unzip";

// Replacement item (same id): {root}/{uuid}/{stem}.zip.
common::Result<stash::StashItem, AugmentError> compress_to_zip(const stash::StashItem& item);

// Replacement folder item (same id): {root}/{uuid}/{stem}/.
common::Result<stash::StashItem, AugmentError> extract_zip(const stash::StashItem& item);

// True when the item's name ends in ".zip" (any case) or is "zip".
bool is_zip_archive(const stash::StashItem& item);

// Folders a walk must not enter: those on the current path (symbolic-link
// loops) and the folder the archive is being written into.
struct WalkGuard {
  using FileId = std::pair<dev_t, ino_t>;
  std::set<FileId> on_path;
  FileId output_dir{};
};

// Adds the contents of the open folder `dir` with entry names starting with
// `prefix` (empty, or ending in "/"), links followed, in listing order. The
// walk goes by folder descriptors and one name buffer, so its memory grows
// with the depth, not with the paths.
common::Status<AugmentError> write_dir_recursive(ZipWriter& archive, int dir, std::string& prefix, WalkGuard& guard);

// Adds one file entry read from `name` below the folder `dir` (or a path
// with AT_FDCWD).
common::Status<AugmentError> write_file_entry(ZipWriter& archive, int dir, const char* path, const std::string& name);

}  // namespace augment::archive
