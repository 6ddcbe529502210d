/*
 * Carries a drag out of the dock from start to end. dragged_for picks the files and their item
 * ids, take_dragged removes those ids from the stash, and the items it returns go to
 * delete_after_grace, which deletes their copies later.
 */
#include "modules/native_dock/drag/drag_out.h"

#include <chrono>

#include "modules/stash/staged_copy.h"

namespace native_dock::drag {

namespace {

// The receiver may still be copying after it accepted the drop.
constexpr std::chrono::seconds kFreedFolderGrace{60};

}  // namespace

Dragged dragged_for(const std::vector<stash::StashItem>& items, size_t tile) {
  Dragged out;
  if (tile >= items.size()) return out;
  const auto& pressed = items[tile];
  bool others = false;
  // With A and B selected, pressing A carries both, while pressing an unselected C carries C
  // alone.
  if (pressed.selected) {
    for (const auto& item : items) others = others || (item.selected && item.id != pressed.id);
  }
  for (const auto& item : items) {
    bool chosen = others ? item.selected : item.id == pressed.id;
    if (!chosen) continue;
    // The staged copy is preferred to the original path. An item with neither is skipped in both
    // vectors, so files and ids stay matched by index.
    auto file = item.staged_path ? item.staged_path : item.path;
    if (!file) continue;
    out.files.push_back(*file);
    out.ids.push_back(item.id);
  }
  return out;
}

std::vector<stash::StashItem> take_dragged(stash::StashManager& stash, const std::vector<std::string>& ids) {
  std::vector<stash::StashItem> freed;
  for (const auto& id : ids) {
    auto removal = stash.remove_item_keeping_displaced(id);
    if (removal.displaced) freed.push_back(std::move(*removal.displaced));
  }
  return freed;
}

void delete_after_grace(platform::Scheduler& scheduler, std::shared_ptr<platform::Spawner> spawner,
                        std::vector<stash::StashItem> freed) {
  if (freed.empty()) return;
  scheduler.after(kFreedFolderGrace, [spawner = std::move(spawner), freed = std::move(freed)] {
    auto remove = [freed] {
      for (const auto& item : freed) stash::delete_staged_copy(item);
    };
    // The pool gets a copy of remove, so without a spawner or after a refusal the deletion can
    // still run right here, in the scheduler's callback.
    if (!spawner || !spawner->pool(remove)) remove();
  });
}

}  // namespace native_dock::drag
