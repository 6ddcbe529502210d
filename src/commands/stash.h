#pragma once
// The stash commands: list, add a path or a text, remove with one-step
// undo, release, clear, select, reorder and totals. A change runs in this
// order: the change in the stash, its notice, the whole list (taken after
// it) to the windows, the dock's redraw, all through the announcer, then
// the answer. Nothing here answers an error: failures are logged or become
// notices.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dispatch/row.h"
#include "modules/stash/manager.h"

namespace commands {

// The list as the windows receive it, in list order.
nlohmann::ordered_json stash_list_json(const stash::StashManager::Snapshot& items);
// The event text of that list, written straight from the items.
std::string stash_list_text(const stash::StashManager::Snapshot& items);

// {"count", "totalBytes", "stagingRoot"} of the list (the undo slot is not
// counted); the staging root is created again when missing.
nlohmann::ordered_json stash_stats_json(const stash::StashManager& stash);

// get_stash_items, get_stash_stats, add_stash_item and add_text_to_stash
// (asynchronous), remove_stash_item, undo_remove, can_undo,
// release_stash_item, clear_stash, toggle_stash_selection,
// select_all_stash, reorder_stash_item.
std::vector<dispatch::Row> stash_rows();

}  // namespace commands
