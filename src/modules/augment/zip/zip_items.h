#pragma once
// Packing several stashed items into one new archive item.

#include <vector>

#include "common/result.h"
#include "modules/augment/error.h"
#include "modules/stash/types.h"

namespace augment::zip {

// A new item {root}/{uuid}/archive_{secs}.zip holding one entry per item,
// named by the item's name, in the given order. Items without a source or
// whose source is gone are skipped.
common::Result<stash::StashItem, AugmentError> zip_items(const std::vector<stash::StashItem>& items);

}  // namespace augment::zip
