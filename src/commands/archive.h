#pragma once
// The archive commands: zip_stash_items packs several items into one new
// archive item in their place (asynchronous); compress_stash_item and
// extract_stash_item turn one folder into an archive or one archive into a
// folder under the same id as item jobs (modules/item_jobs), answering at
// once; the job reports through the announcer. An item already being worked
// on is refused.

#include <vector>

#include "dispatch/row.h"

namespace commands {

// zip_stash_items (asynchronous), compress_stash_item, extract_stash_item.
std::vector<dispatch::Row> archive_rows();

}  // namespace commands
