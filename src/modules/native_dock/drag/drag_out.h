#pragma once
// Tiles dragged out of the dock: which files a drag of a tile carries, and
// the end of the session, which takes the dragged items out of the stash.

#include <memory>
#include <string>
#include <vector>

#include "modules/stash/manager.h"
#include "platform/dock_ports.h"

namespace native_dock::drag {

struct Dragged {
  std::vector<std::string> files;
  std::vector<std::string> ids;
};

// The pressed tile's item, or every selected item when it is selected
// with others; items without a file are left out.
Dragged dragged_for(const std::vector<stash::StashItem>& items, size_t tile);

// Removes the dragged items; answers the items their removal pushed out of
// the undo slot, whose copies are still on the disk.
std::vector<stash::StashItem> take_dragged(stash::StashManager& stash, const std::vector<std::string>& ids);

// Deletes those copies once the receiver has had time to copy them.
void delete_after_grace(platform::Scheduler& scheduler, std::shared_ptr<platform::Spawner> spawner,
                        std::vector<stash::StashItem> freed);

}  // namespace native_dock::drag
