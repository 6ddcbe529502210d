#pragma once
// Deleting an item's staged copy: only ever the item's own folder directly
// under the staging root, or a file directly in the root.

#include <filesystem>
#include <optional>
#include <string_view>

#include "modules/stash/types.h"

namespace stash {

// What deleting `staged` under `root` would remove, decided on the text of
// the paths alone: root/<name> when the normalised path is root/<name>/...
// (and root/<name> is a real folder) or root/<name>; none for the root
// itself, anything outside it, or any path holding "..".
std::optional<std::filesystem::path> staged_copy_target(const std::filesystem::path& root,
                                                        std::string_view staged);

// Removes what staged_copy_target names under the staging root; errors are
// ignored.
void delete_staged_path(std::string_view staged);
void delete_staged_copy(const StashItem& item);

}  // namespace stash
