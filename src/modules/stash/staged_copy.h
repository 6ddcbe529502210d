#pragma once
// Deleting an item's staged copy: only ever the item's own folder directly
// under the staging root, or a file directly in the root; and which source
// paths an action may touch.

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

// Where a path lies against the staging root, by components.
enum class RootRelation { Outside, Inside, HoldsRoot };
RootRelation relation_to_root(const std::filesystem::path& path, const std::filesystem::path& root);
// The same after resolving links of both (a missing tail kept as written).
RootRelation resolved_relation_to_root(const std::filesystem::path& path, const std::filesystem::path& root);

// The item's source path when an action may trash, move or write it: only
// one outside the staging root. A source inside the root is a staged copy
// (a Duplicate's source is the first item's copy), and one holding the root
// holds every item's copy; none then.
std::optional<std::string> changeable_source(const StashItem& item, const std::filesystem::path& root);

// Removes what staged_copy_target names under the staging root; errors are
// ignored.
void delete_staged_path(std::string_view staged);
void delete_staged_copy(const StashItem& item);

}  // namespace stash
