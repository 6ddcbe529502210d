#pragma once
// File-system steps shared by the converters and the archive operations.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "modules/augment/error.h"
#include "modules/stash/types.h"

namespace augment::fs {

namespace stdfs = std::filesystem;

// A path as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string lossy(const stdfs::path& path);

// The last component without its last extension (a leading dot starts none),
// as lossy UTF-8; `fallback` when the path has no final component.
std::string file_stem_or(const stdfs::path& path, std::string_view fallback);

// The final component as lossy UTF-8, or `fallback`.
std::string file_name_or(const stdfs::path& path, std::string_view fallback);

// `root`/{fresh uuid}, created with any missing parents.
common::Result<stdfs::path, AugmentError> make_output_dir(const stdfs::path& root);

// The item a conversion answers in place of `from`: same id, selection and
// staging time, no source path, the given kind, name and staged path.
stash::StashItem replacement_item(const stash::StashItem& from, stash::StashItemKind kind, std::string name,
                                  const stdfs::path& staged, uint64_t size_bytes);

// Remove a folder tree, ignoring failures.
void remove_all_quietly(const stdfs::path& path);

}  // namespace augment::fs
