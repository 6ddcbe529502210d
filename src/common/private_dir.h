#pragma once
// A per-user folder under a shared temporary folder.

#include <filesystem>

#include "common/result.h"
#include "common/sys_error.h"

namespace common {

// `<temp>/<prefix>-<uid>`: created 0700 when absent; an existing one must be
// a real folder (not a link) owned by this user, and is tightened to 0700.
// Anything else is refused, so another user cannot plant or read our files.
Result<std::filesystem::path, IoError> ensure_private_temp_dir(const std::filesystem::path& temp,
                                                               const char* prefix);

}  // namespace common
