#pragma once
// Copying files and folder trees into the staging folder and back.

#include <filesystem>

#include "common/result.h"
#include "common/sys_error.h"

namespace augment::staging {

// Copies a folder tree into `to` (created with its parents). Links inside are
// followed as files; the first error stops the copy.
common::Status<common::IoError> copy_dir_tree(const std::filesystem::path& from,
                                              const std::filesystem::path& to);

// Copies one file (links followed; must resolve to a regular file) to a new
// file `to`, keeping its permission bits. Never overwrites or follows a link
// at `to`. Reflink first, then copy_file_range, then read/write.
common::Status<common::IoError> copy_new_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

}  // namespace augment::staging
