#pragma once
// The stash: the ordered item list (shared copy on write), the one-step undo
// slot, the set of ids being converted and the change hook.
//
// Each of the four has its own read-write lock and no operation holds two of
// them at once. The hook runs with none of them held, once per change, and
// calls reach it in the order of the snapshots they carry. The hook may read
// the manager but must not change the stash.
//
// At start-up the saved list may be read on another thread: between
// begin_loading and finish_loading the stash works as usual on the items
// added meanwhile, but the change hook does not run (the list is not whole)
// and persist_now waits for the end of the load.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/result.h"
#include "modules/stash/release.h"
#include "modules/stash/types.h"

namespace stash {

class StashManager {
 public:
  using Snapshot = std::shared_ptr<const std::vector<StashItem>>;
  using ChangeHook = std::function<void(const std::vector<StashItem>&)>;
  using PersistHook = std::function<common::Status<std::string>()>;

  StashManager();
  StashManager(const StashManager&) = delete;
  StashManager& operator=(const StashManager&) = delete;

  void set_on_change(ChangeHook hook);
  // The hook that puts the list as it was last changed on the disk now.
  void set_on_persist(PersistHook hook);
  // Runs the persist hook (no lock held) and answers its error text; with
  // no hook there is nothing to write.
  common::Status<std::string> persist_now() const;

  // The current list; it never changes after it is taken.
  Snapshot items() const;
  // Rises before every change of the list: a reader that took it before
  // items() sees a different value once that list may be out of date.
  uint64_t revision() const { return revision_.load(); }
  std::optional<StashItem> get_item(std::string_view id) const;
  bool is_empty() const;

  void select_all(bool selected);
  void toggle_selection(std::string_view id);
  bool remove_item(std::string_view id);
  // As remove_item, but the item displaced from the undo slot is handed
  // back with its staged copy still on disk, for the caller to delete
  // later (delete_staged_copy).
  struct Removal {
    bool removed = false;
    std::optional<StashItem> displaced;
  };
  Removal remove_item_keeping_displaced(std::string_view id);
  std::optional<StashItem> undo_last_remove();
  // Whether the undo slot holds an item.
  bool can_undo() const;
  void reorder_item(std::string_view id, int32_t offset);
  // False, with the item dropped, when no item has the id.
  bool update_item(std::string_view id, StashItem item);
  void replace_items(const std::vector<std::string>& ids, StashItem item);
  void clear();

  // Appends an item at the end of the list and runs the hook.
  void push_item(StashItem item);

  // Stages a file or folder (links not followed at the top), describes it
  // with its kind, size, MIME type and preview and appends it. None, with
  // nothing changed, when staging fails (add.cpp).
  std::optional<StashItem> add_from_path(const std::string& source);
  // The same for a batch: staged and described on up to `workers` threads
  // at once (0: one a processor), then appended together in the order
  // given, with one run of the hook. None where a source failed.
  std::vector<std::optional<StashItem>> add_from_paths(const std::vector<std::string>& sources,
                                                       unsigned workers = 0);
  // Stages a text snippet as "snippet.txt" and appends it; none when it
  // cannot be written (add.cpp).
  std::optional<StashItem> add_text(const std::string& text);

  // Start-up: replaces the list with the saved items; never runs the hook.
  void hydrate_from_manifest(std::vector<StashItem> items, bool drop_missing);

  // Start-up, before the saved list is read elsewhere.
  void begin_loading();
  // Puts the saved items (as hydrate_from_manifest does) before the items
  // added while loading, runs the hook when any were, wakes the waiters and
  // then runs the callbacks given to when_loaded. Without begin_loading it
  // loads all the same.
  void finish_loading(std::vector<StashItem> saved, bool drop_missing);
  bool is_loading() const;
  // Returns once the saved list is in.
  void wait_loaded() const;
  // Runs `fn` once the saved list is in: at once when it is, else on the
  // thread that finishes the load, with no lock held. It is told whether
  // items were added while loading (the list shown meanwhile was not whole).
  void when_loaded(std::function<void(bool added)> fn);
  std::unordered_set<std::string> live_staged_uuids() const;

  void mark_converting(const std::vector<std::string>& ids);
  // Adds the id to the converting set unless it is there already, in one
  // step; answers whether this call added it.
  bool try_mark_converting(std::string_view id);
  void unmark_converting(std::string_view id);
  bool is_converting(std::string_view id) const;
  bool is_converting_any() const;
  std::unordered_set<std::string> converting_ids_snapshot() const;

  // Runs the hook with the current list.
  void emit_change();

  // Puts the item into the undo slot, deleting the staged copy of the item it
  // displaces.
  void archive(StashItem item);

  // Removes the item and puts its staged copy back at its source path when
  // nothing is there any more; the item goes into the undo slot.
  ReleaseOutcome release_item(std::string_view id);

  // Removes items older than `ttl_secs` (0: nothing expires), putting their
  // copies back at the source where needed and deleting the staged copies.
  SweepReport sweep_expired(uint64_t ttl_secs);
  SweepReport sweep_expired(uint64_t ttl_secs, uint64_t now_unix_secs);

 private:
  using List = std::vector<StashItem>;

  // Under the list write lock: the list, copied first while a snapshot of it
  // is held by a reader.
  List& writable_list();
  // Under the list write lock: takes out the first item with the id.
  std::optional<StashItem> take_item(std::string_view id);

  // The list and the number of snapshots of it still held by readers.
  struct Shared {
    List list;
    std::atomic<int64_t> held{0};
  };

  mutable std::shared_mutex items_mu_;
  std::shared_ptr<Shared> items_;
  std::atomic<uint64_t> revision_{0};

  mutable std::shared_mutex last_removed_mu_;
  std::optional<StashItem> last_removed_;

  mutable std::shared_mutex converting_mu_;
  std::unordered_set<std::string> converting_;

  mutable std::shared_mutex on_change_mu_;  // both hooks
  std::shared_ptr<const ChangeHook> on_change_;
  std::shared_ptr<const PersistHook> on_persist_;

  // Held from taking the snapshot until the hook returns, so hook calls
  // arrive in snapshot order.
  std::mutex emit_mu_;

  // The load: changed under emit_mu_ and load_mu_ both, so an emit sees
  // it settled; waiters and callbacks under load_mu_.
  mutable std::mutex load_mu_;
  mutable std::condition_variable loaded_cv_;
  bool loading_ = false;
  bool settled_ = true;  // false from begin_loading until the merged list is announced
  std::vector<std::function<void(bool)>> on_loaded_;
};

}  // namespace stash
