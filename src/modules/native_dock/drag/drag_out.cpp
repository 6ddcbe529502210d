// Tiles dragged out of the dock: the drag's files, and the end of the
// session, which takes the dragged items out of the stash.

#include <chrono>

#include "modules/native_dock/view/dock_view.h"
#include "modules/stash/staged_copy.h"

namespace native_dock {

namespace {

// The receiver may still be copying after it accepted the drop.
constexpr std::chrono::seconds kFreedFolderGrace{60};

}  // namespace

void DockView::start_drag(const Press& press) {
  auto items = shared->stash->items();
  if (press.tile >= items->size()) return;
  const auto& pressed = (*items)[press.tile];
  bool others = false;
  if (pressed.selected) {
    for (const auto& item : *items) others = others || (item.selected && item.id != pressed.id);
  }
  std::vector<std::string> files, ids;
  for (const auto& item : *items) {
    bool chosen = others ? item.selected : item.id == pressed.id;
    if (!chosen) continue;
    auto file = item.staged_path ? item.staged_path : item.path;
    if (!file) continue;
    files.push_back(*file);
    ids.push_back(item.id);
  }
  if (files.empty()) return;
  {
    std::lock_guard lock(state_mu);
    state.drag_ids = ids;
  }
  if (!ports.panel->begin_drag(files)) {
    std::lock_guard lock(state_mu);
    state.drag_ids.clear();
  }
}

void DockView::drag_ended(bool none) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(state_mu);
    ids = std::move(state.drag_ids);
    state.drag_ids.clear();
  }
  if (none || ids.empty()) {
    resync_pointer();
    return;
  }
  std::vector<stash::StashItem> freed;
  for (const auto& id : ids) {
    auto removal = shared->stash->remove_item_keeping_displaced(id);
    if (removal.displaced) freed.push_back(std::move(*removal.displaced));
  }
  emit_stash_changed();
  resync_and_redraw();
  // The drop's crossings went to the target: where the pointer is now
  // decides whether the dock was left.
  resync_pointer();
  if (freed.empty()) return;
  ports.scheduler->after(kFreedFolderGrace, [spawner = ports.spawner, freed = std::move(freed)] {
    auto remove = [freed] {
      for (const auto& item : freed) stash::delete_staged_copy(item);
    };
    if (!spawner || !spawner->pool(remove)) remove();
  });
}

}  // namespace native_dock
