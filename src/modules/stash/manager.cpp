/*
 * Holds the stash's items and carries out the changes to them. A change takes the list write lock,
 * edits the list through writable_list, lets go of the lock and then calls emit_change, which
 * hands a fresh snapshot to the change hook. An item removed on its own moves to the undo slot,
 * where the next one displaces it. While the saved list is loading, changes stay unannounced until
 * finish_loading merges both lists. Where emit_mu_ is needed along with another lock, it is taken
 * first.
 */
#include "modules/stash/manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "modules/augment/staging/staging.h"
#include "modules/stash/staged_copy.h"

namespace stash {

namespace {

bool exists_following_links(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Index of the first item with the id.
std::optional<size_t> index_of(const std::vector<StashItem>& list, std::string_view id) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == id) return i;
  }
  return std::nullopt;
}

}  // namespace

StashManager::StashManager() : items_(std::make_shared<Shared>()) {}

// The reference holds only under the write lock, and a later call may swap in another vector.
// Callers with an id look it up first, since this raises revision_ and may copy the whole list
// even when no change follows.
StashManager::List& StashManager::writable_list() {
  revision_.fetch_add(1);
  // Snapshots are only taken under the read lock, so while we hold the write
  // lock the count can fall but never rise. The acquire pairs with the
  // release of a reader that has just let go, ordering its reads before our
  // writes.
  if (items_->held.load(std::memory_order_acquire) > 0) {
    auto copy = std::make_shared<Shared>();
    copy->list = items_->list;
    items_ = std::move(copy);
  }
  return items_->list;
}

std::optional<StashItem> StashManager::take_item(std::string_view id) {
  auto index = index_of(items_->list, id);
  if (!index) return std::nullopt;
  List& list = writable_list();
  StashItem item = std::move(list[*index]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
  return item;
}

void StashManager::set_on_change(ChangeHook hook) {
  auto shared = std::make_shared<const ChangeHook>(std::move(hook));
  std::unique_lock lock(on_change_mu_);
  on_change_ = std::move(shared);
}

void StashManager::set_on_persist(PersistHook hook) {
  auto shared = std::make_shared<const PersistHook>(std::move(hook));
  std::unique_lock lock(on_change_mu_);
  on_persist_ = std::move(shared);
}

common::Status<std::string> StashManager::persist_now() const {
  wait_loaded();
  std::shared_ptr<const PersistHook> hook;
  {
    std::shared_lock lock(on_change_mu_);
    hook = on_persist_;
  }
  if (!hook || !*hook) return common::Unit{};
  return (*hook)();
}

// The snapshot is a pointer whose deleter lowers `held`, which is how writable_list learns that
// readers are gone. Copies of one Snapshot share a single count, which falls when the last copy
// goes.
StashManager::Snapshot StashManager::items() const {
  std::shared_lock lock(items_mu_);
  std::shared_ptr<Shared> keep = items_;
  keep->held.fetch_add(1, std::memory_order_relaxed);
  const List* list = &keep->list;
  return Snapshot(list, [keep = std::move(keep)](const List*) {
    keep->held.fetch_sub(1, std::memory_order_release);
  });
}

std::optional<StashItem> StashManager::get_item(std::string_view id) const {
  Snapshot list = items();
  auto index = index_of(*list, id);
  if (!index) return std::nullopt;
  return (*list)[*index];
}

bool StashManager::is_empty() const { return items()->empty(); }

void StashManager::select_all(bool selected) {
  {
    std::unique_lock lock(items_mu_);
    for (StashItem& item : writable_list()) item.selected = selected;
  }
  // The lock's scope has to end before this call, which would otherwise block on items_mu_ in the
  // same thread; the other changes follow the same pattern.
  emit_change();
}

void StashManager::toggle_selection(std::string_view id) {
  {
    std::unique_lock lock(items_mu_);
    auto index = index_of(items_->list, id);
    if (!index) return;
    StashItem& item = writable_list()[*index];
    item.selected = !item.selected;
  }
  emit_change();
}

bool StashManager::remove_item(std::string_view id) {
  std::optional<StashItem> removed;
  {
    std::unique_lock lock(items_mu_);
    removed = take_item(id);
  }
  // An unknown id leaves the undo slot alone and runs no hook.
  if (!removed) return false;
  archive(std::move(*removed));
  emit_change();
  return true;
}

StashManager::Removal StashManager::remove_item_keeping_displaced(std::string_view id) {
  std::optional<StashItem> removed;
  {
    std::unique_lock lock(items_mu_);
    removed = take_item(id);
  }
  if (!removed) return {};
  Removal out{true, std::nullopt};
  {
    std::unique_lock lock(last_removed_mu_);
    out.displaced = std::exchange(last_removed_, std::move(*removed));
  }
  emit_change();
  return out;
}

bool StashManager::can_undo() const {
  std::shared_lock lock(last_removed_mu_);
  return last_removed_.has_value();
}

// The item comes back at the end of the list, not at its old place. The swap empties the slot
// under its lock, so of two callers at once only one gets the item.
std::optional<StashItem> StashManager::undo_last_remove() {
  std::optional<StashItem> item;
  {
    std::unique_lock lock(last_removed_mu_);
    item.swap(last_removed_);
  }
  if (!item) return std::nullopt;
  {
    std::unique_lock lock(items_mu_);
    writable_list().push_back(*item);
  }
  emit_change();
  return item;
}

void StashManager::reorder_item(std::string_view id, int32_t offset) {
  {
    std::unique_lock lock(items_mu_);
    auto index = index_of(items_->list, id);
    if (!index || items_->list.size() == 1) return;
    const auto old_index = static_cast<int64_t>(*index);
    const int64_t last = static_cast<int64_t>(items_->list.size()) - 1;
    // Worked in 64 bits so the sum cannot overflow, then held inside the list: index 1 of four
    // items with offset 5 gives 6, cut to 3.
    const int64_t new_index = std::clamp<int64_t>(old_index + offset, 0, last);
    if (new_index == old_index) return;
    List& list = writable_list();
    StashItem item = std::move(list[old_index]);
    // new_index is the place after the move: in A B C D, moving B by 2 leaves A C D, and inserting
    // at 3 gives A C D B.
    list.erase(list.begin() + old_index);
    list.insert(list.begin() + new_index, std::move(item));
  }
  emit_change();
}

bool StashManager::update_item(std::string_view id, StashItem item) {
  std::optional<std::string> old_staged;
  {
    std::unique_lock lock(items_mu_);
    auto index = index_of(items_->list, id);
    if (!index) return false;
    StashItem& slot = writable_list()[*index];
    // The old copy goes only when the new item names a different one; with the same path the item
    // still uses it. When either has no staged path, nothing is deleted.
    if (slot.staged_path && item.staged_path && *slot.staged_path != *item.staged_path) {
      old_staged = slot.staged_path;
    }
    slot = std::move(item);
  }
  if (old_staged) delete_staged_path(*old_staged);
  emit_change();
  return true;
}

void StashManager::replace_items(const std::vector<std::string>& ids, StashItem item) {
  std::vector<StashItem> removed;
  {
    std::unique_lock lock(items_mu_);
    for (const std::string& id : ids) {
      // An id that is unknown or given twice is skipped, and the new item is appended even when
      // nothing was taken out.
      if (auto taken = take_item(id)) removed.push_back(std::move(*taken));
    }
    writable_list().push_back(std::move(item));
  }
  for (const StashItem& r : removed) delete_staged_copy(r);
  emit_change();
}

// Only the last item can come back: with A B C, the copies of A and B are deleted and C goes into
// the undo slot, displacing what was there. On an empty list the undo slot is emptied instead,
// along with its copy.
void StashManager::clear() {
  std::optional<StashItem> last;
  {
    std::unique_lock lock(items_mu_);
    List& list = writable_list();
    if (!list.empty()) {
      last = std::move(list.back());
      list.pop_back();
    }
    for (const StashItem& item : list) delete_staged_copy(item);
    list.clear();
  }
  if (last) {
    archive(std::move(*last));
  } else {
    std::unique_lock lock(last_removed_mu_);
    if (last_removed_) delete_staged_copy(*last_removed_);
    last_removed_.reset();
  }
  emit_change();
}

void StashManager::push_item(StashItem item) {
  {
    std::unique_lock lock(items_mu_);
    writable_list().push_back(std::move(item));
  }
  emit_change();
}

namespace {

// The saved items as the stash takes them back: none selected, a missing
// copy marked or dropped. The checks touch the disk: no lock is held.
std::vector<StashItem> restored(std::vector<StashItem> items, bool drop_missing) {
  std::vector<StashItem> kept;
  kept.reserve(items.size());
  for (StashItem& item : items) {
    // An item with no staged path counts as missing, and so does a link whose target is gone.
    const bool present = item.staged_path && exists_following_links(*item.staged_path);
    if (!present) {
      if (drop_missing) continue;
      item.missing = true;
    }
    item.selected = false;
    kept.push_back(std::move(item));
  }
  return kept;
}

}  // namespace

void StashManager::hydrate_from_manifest(std::vector<StashItem> items, bool drop_missing) {
  // Built apart from the old list, which snapshots may still show, and swapped in once the disk
  // checks are done.
  auto fresh = std::make_shared<Shared>();
  fresh->list = restored(std::move(items), drop_missing);
  std::unique_lock lock(items_mu_);
  revision_.fetch_add(1);
  items_ = std::move(fresh);
}

void StashManager::begin_loading() {
  // Waits for a hook call under way to end. From here loading_ holds back the hook and the
  // when_loaded callbacks, while settled_ holds back wait_loaded; finish_loading ends the two at
  // different moments.
  std::lock_guard order(emit_mu_);
  std::lock_guard lock(load_mu_);
  loading_ = true;
  settled_ = false;
}

void StashManager::finish_loading(std::vector<StashItem> saved, bool drop_missing) {
  List kept = restored(std::move(saved), drop_missing);
  std::vector<std::function<void(bool)>> callbacks;
  bool added = false;
  {
    // Under the emit lock, so a change made after the merge emits once the
    // load is over and one made before it is in the list the hook gets.
    std::lock_guard order(emit_mu_);
    {
      std::unique_lock lock(items_mu_);
      added = !items_->list.empty();
      auto fresh = std::make_shared<Shared>();
      fresh->list = std::move(kept);
      // Copied, not moved: a snapshot may still be showing the old list.
      for (const StashItem& item : items_->list) fresh->list.push_back(item);
      items_ = std::move(fresh);
    }
    {
      std::lock_guard lock(load_mu_);
      loading_ = false;
      callbacks.swap(on_loaded_);
    }
    if (added) {
      Snapshot list = items();
      std::shared_ptr<const ChangeHook> hook;
      {
        std::shared_lock lock(on_change_mu_);
        hook = on_change_;
      }
      // The hook must not wait for the load here, as settled_ is set only after it returns.
      if (hook && *hook) (*hook)(*list);
    }
    // Waiters go on once the merged list's save is queued, so a flush or a
    // write-through after the wait holds it.
    {
      std::lock_guard lock(load_mu_);
      settled_ = true;
    }
    loaded_cv_.notify_all();
  }
  // Run after emit_mu_ is released, so a callback may change the stash; its emit_change needs that
  // lock.
  for (auto& fn : callbacks) fn(added);
}

bool StashManager::is_loading() const {
  std::lock_guard lock(load_mu_);
  return loading_;
}

void StashManager::wait_loaded() const {
  std::unique_lock lock(load_mu_);
  loaded_cv_.wait(lock, [this] { return settled_; });
}

void StashManager::when_loaded(std::function<void(bool added)> fn) {
  {
    std::lock_guard lock(load_mu_);
    if (loading_) {
      on_loaded_.push_back(std::move(fn));
      return;
    }
  }
  fn(false);
}

std::unordered_set<std::string> StashManager::live_staged_uuids() const {
  std::unordered_set<std::string> live;
  auto add = [&](const StashItem& item) {
    if (!item.staged_path) return;
    if (auto name = augment::staging::uuid_from_staged_path(*item.staged_path)) live.insert(std::move(*name));
  };
  // Held through the loop: a range over *items() would let go of it first.
  const Snapshot list = items();
  for (const StashItem& item : *list) add(item);
  std::shared_lock lock(last_removed_mu_);
  if (last_removed_) add(*last_removed_);
  return live;
}

void StashManager::mark_converting(const std::vector<std::string>& ids) {
  std::unique_lock lock(converting_mu_);
  converting_.insert(ids.begin(), ids.end());
}

bool StashManager::try_mark_converting(std::string_view id) {
  std::unique_lock lock(converting_mu_);
  return converting_.emplace(id).second;
}

// Marks are not counted: one call clears the id however often it was marked.
void StashManager::unmark_converting(std::string_view id) {
  std::unique_lock lock(converting_mu_);
  converting_.erase(std::string(id));
}

bool StashManager::is_converting(std::string_view id) const {
  std::shared_lock lock(converting_mu_);
  return converting_.count(std::string(id)) != 0;
}

bool StashManager::is_converting_any() const {
  std::shared_lock lock(converting_mu_);
  return !converting_.empty();
}

std::unordered_set<std::string> StashManager::converting_ids_snapshot() const {
  std::shared_lock lock(converting_mu_);
  return converting_;
}

void StashManager::emit_change() {
  // A change made from inside the hook would block here, as its thread already holds emit_mu_.
  // Each call passes the list as it now is, so after two changes close together both calls may
  // show both.
  std::lock_guard order(emit_mu_);
  // While loading, finish_loading emits for every change made meanwhile.
  if (is_loading()) return;
  Snapshot list = items();
  std::shared_ptr<const ChangeHook> hook;
  {
    std::shared_lock lock(on_change_mu_);
    hook = on_change_;
  }
  if (hook && *hook) (*hook)(*list);
}

// Removing A and then B deletes A's copy here, so only B can still be undone.
void StashManager::archive(StashItem item) {
  std::unique_lock lock(last_removed_mu_);
  if (last_removed_) delete_staged_copy(*last_removed_);
  last_removed_ = std::move(item);
}

}  // namespace stash
