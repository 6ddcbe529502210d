#pragma once
// The staging folder: one process-wide root holding a private copy of every
// stashed thing, each in its own folder named by a fresh UUID.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/result.h"
#include "common/sys_error.h"
#include "modules/augment/staging/copy.h"

namespace augment::staging {

// Sets the root once (start-up); later calls keep the first root. The folder
// is created with its parents; a failure is logged and otherwise ignored.
void init_staging_root(std::filesystem::path root);

// The root set at start-up, else the per-user temporary root; created when
// absent. Never fails.
std::filesystem::path get_staging_root();

// `<app data dir>/pebblecove`, or the per-user temporary root
// (`<tmp>/pebblecove-<uid>`) when the data folder cannot be determined.
std::filesystem::path default_staging_root();

// `<tmp>/pebblecove-<uid>`: the root before one is set, and where earlier
// versions kept their copies.
std::filesystem::path legacy_root();

// Records a per-item folder that another module is about to create directly
// under the root (a conversion's output), so the orphan sweep of this
// process leaves it alone like the folders staged here.
void note_item_folder(const std::filesystem::path& folder);

// Copies a file or folder into root/<uuid>/<final name>; returns the copy's
// path. Refuses a path that is not valid UTF-8. Leaves nothing behind on failure.
common::Result<std::filesystem::path, common::IoError> stage_path(const std::filesystem::path& source);

// Writes the text to root/<uuid>/snippet.txt.
common::Result<std::filesystem::path, common::IoError> stage_text(std::string_view text);

// The UUID name of the staged path's parent folder, as written.
std::optional<std::string> uuid_from_staged_path(const std::filesystem::path& staged);

// Removes the root's UUID-named folders that are not in `live`, except those
// this process staged successfully (their item may be entering the list).
common::Result<uint64_t, common::IoError> sweep_orphans(const std::unordered_set<std::string>& live);

// Moves the entries of the legacy root into `root`; returns how many moved.
common::Result<uint64_t, common::IoError> migrate_from_legacy_root(const std::filesystem::path& root);

}  // namespace augment::staging
