#pragma once
// Packing one stashed file or folder into a ZIP archive and unpacking a
// stashed archive into a folder, each into a new folder under the staging root.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include <sys/types.h>
#include <zip.h>

#include "common/result.h"
#include "modules/augment/error.h"
#include "modules/stash/types.h"

namespace augment::archive {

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

// Adds the contents of `dir` below `base`, links followed, in listing order.
common::Status<AugmentError> write_dir_recursive(zip_t* archive, const std::filesystem::path& base,
                                                 const std::filesystem::path& dir, WalkGuard& guard);

// Adds one file entry streamed from `path`.
common::Status<AugmentError> write_file_entry(zip_t* archive, const std::filesystem::path& path,
                                              const std::string& name);

}  // namespace augment::archive
