#pragma once
// Folders only this user may enter: a per-user folder under a shared
// temporary folder, and the program's own data and log folders.

#include <filesystem>

#include "common/result.h"
#include "common/sys_error.h"

namespace common {

// `<temp>/<prefix>-<uid>`: created 0700 when absent; an existing one must be
// a real folder (not a link) owned by this user, and is tightened to 0700.
// Anything else is refused, so another user cannot plant or read our files.
Result<std::filesystem::path, IoError> ensure_private_temp_dir(const std::filesystem::path& temp,
                                                               const char* prefix);

// `dir` (its parents as usual) created 0700 when absent; an existing real
// folder of this user is tightened to 0700. A link, or a folder of someone
// else, is used as it is.
Status<IoError> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace common
