#pragma once
// Copying files and folder trees into the staging folder and back.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/result.h"
#include "common/sys_error.h"

namespace augment::staging {

// Copies a folder tree into `to` (created with its parents). Links inside are
// followed as files; the first error stops the copy. The walk goes by folder
// descriptors, so its memory grows with the depth, not with the paths.
common::Status<common::IoError> copy_dir_tree(const std::filesystem::path& from,
                                              const std::filesystem::path& to);

// Copies one file (links followed; must resolve to a regular file) to a new
// file `to`, keeping its permission bits. Never overwrites or follows a link
// at `to`. Reflink first, then copy_file_range, then read/write.
common::Status<common::IoError> copy_new_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

// openat(2) with O_CLOEXEC added. When the process runs out of descriptors
// (a deep folder walk holds one a level), the soft limit is raised to the
// hard one and the open tried once more.
common::Result<common::Fd, common::IoError> open_at(int dir_fd, const char* name, int flags, mode_t mode = 0);

// The names in the open folder, "." and ".." left out, in listing order.
common::Result<std::vector<std::string>, common::IoError> list_names(int dir_fd);

}  // namespace augment::staging
