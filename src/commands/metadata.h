#pragma once
// strip_metadata_from_stash_item: removes the embedded metadata of a stashed
// image's staged copy (augment/metadata) as an item job run on the calling
// thread, and records the new size.

#include <vector>

#include "dispatch/row.h"

namespace commands {

// strip_metadata_from_stash_item (asynchronous).
std::vector<dispatch::Row> metadata_rows();

}  // namespace commands
