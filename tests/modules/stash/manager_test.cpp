/*
 * Drives the fixture's list manager, mgr, against real staged files, and after a change compares
 * the order of the ids, the folders left under the staging root and the number of hook calls. A
 * removed item moves to a single undo slot that keeps its copy on disk until a later removal or
 * clear displaces it. The Loading tests make changes between begin_loading and finish_loading:
 * meanwhile the hook stays silent and persist_now and wait_loaded block, and the finish puts the
 * saved items in front. The set of converting ids is separate state that neither needs list items
 * nor runs the hook.
 */
#include "modules/stash/manager.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "modules/stash/staged_copy.h"
#include "modules/stash/stash_fixture.h"

namespace fs = std::filesystem;
using stash::StashItem;

namespace {

class Manager : public test_support::StashFixture {
 protected:
  fs::path root() const { return augment::staging::get_staging_root(); }
};

TEST_F(Manager, AddingTheSamePathTwiceGivesTwoItemsAndTwoFolders) {
  auto a = add_file("a.txt", "same");
  // Stages the source that add_file left in src a second time. Each item needs its own folder, or
  // discarding one would delete the copy the other still points to.
  auto b = add(dir() / "src" / "a.txt");
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(folder_of(a), folder_of(b));
  EXPECT_EQ(entries(root()).size(), 2u);
  EXPECT_EQ(read_file(*b.staged_path), "same");
  EXPECT_EQ(ids(), (std::vector<std::string>{a.id, b.id}));
  // The hook is given the list as it stands after the change, so its last argument must match the
  // current ids.
  EXPECT_EQ(hook_calls.back(), ids());
}

TEST_F(Manager, UndoBringsBackOnlyTheLastRemovalAtTheEnd) {
  // The declarators run from left to right, so the list order is a, b, c.
  auto a = add_file("a"), b = add_file("b"), c = add_file("c");
  EXPECT_TRUE(mgr.remove_item(a.id));
  EXPECT_TRUE(fs::exists(*a.staged_path));  // still in the undo slot
  // The slot holds one item, so b's removal pushes a out, and only then is a's folder deleted.
  EXPECT_TRUE(mgr.remove_item(b.id));
  EXPECT_FALSE(fs::exists(folder_of(a)));   // displaced for good
  EXPECT_TRUE(fs::exists(*b.staged_path));
  // a is neither in the list nor in the slot by now. The failed removal must also leave the slot
  // alone, since the undo below still has to return b.
  EXPECT_FALSE(mgr.remove_item(a.id));

  auto back = mgr.undo_last_remove();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, b.id);
  // Undo appends and does not restore the old position: a, b, c without a and b is c, and b then
  // follows it.
  EXPECT_EQ(ids(), (std::vector<std::string>{c.id, b.id}));
  const size_t calls = hook_count();
  // The slot was emptied by the first undo, so a second one changes nothing and must not run the
  // hook.
  EXPECT_FALSE(mgr.undo_last_remove());
  EXPECT_EQ(hook_count(), calls);
}

TEST_F(Manager, ClearKeepsOnlyWhatTheUndoSlotHolds) {
  auto a = add_file("a"), b = add_file("b"), c = add_file("c");
  // Of the three cleared items only the last, c, stays in the slot; the copies of a and b are
  // deleted.
  mgr.clear();
  EXPECT_TRUE(mgr.is_empty());
  EXPECT_EQ(entries(root()), (std::vector<std::string>{folder_of(c).filename().string()}));
  // The slot's folder counts as live although the list is empty. A sweep fed with this set would
  // otherwise delete a copy that undo still needs.
  EXPECT_EQ(mgr.live_staged_uuids(), (std::unordered_set<std::string>{folder_of(c).filename().string()}));

  auto back = mgr.undo_last_remove();
  ASSERT_TRUE(back);
  EXPECT_EQ(ids(), (std::vector<std::string>{c.id}));

  // Clearing an empty list empties the slot and deletes its copy.
  EXPECT_TRUE(mgr.remove_item(c.id));
  // The list is already empty here and c sits in the slot from the removal just before.
  mgr.clear();
  EXPECT_TRUE(entries(root()).empty());
  EXPECT_FALSE(mgr.undo_last_remove());
  EXPECT_TRUE(hook_calls.back().empty());
}

TEST_F(Manager, ReorderClampsAndSkipsNoMoves) {
  struct Case {
    int index;
    int32_t offset;
    std::vector<int> order;  // expected, by original index; empty: no change, no hook
  };
  // The target is index plus offset, clamped to the list. For {1, 5} that is 6, cut to 2, so b
  // moves to the end and the order is 0, 2, 1. For {2, 1} it is 3, cut to 2, the item's own place,
  // so nothing moves.
  const Case cases[] = {
      {1, 5, {0, 2, 1}},  {1, -10, {1, 0, 2}},     {2, 1, {}},
      {0, 0, {}},         {0, INT32_MAX, {1, 2, 0}}, {2, INT32_MIN, {2, 0, 1}},
  };
  auto a = add_file("a"), b = add_file("b"), c = add_file("c");
  const std::vector<std::string> start{a.id, b.id, c.id};
  for (const auto& cs : cases) {
    // Puts the order back to a, b, c for each case. Hydration runs no hook, and the count is taken
    // after it, so the difference belongs to reorder_item alone.
    mgr.hydrate_from_manifest({a, b, c}, false);
    const size_t calls = hook_count();
    mgr.reorder_item(start[cs.index], cs.offset);
    if (cs.order.empty()) {
      EXPECT_EQ(ids(), start);
      EXPECT_EQ(hook_count(), calls);
    } else {
      std::vector<std::string> want;
      for (int i : cs.order) want.push_back(start[i]);
      EXPECT_EQ(ids(), want) << cs.index << " by " << cs.offset;
      EXPECT_EQ(hook_count(), calls + 1);
    }
  }
  mgr.hydrate_from_manifest({a}, false);
  const size_t calls = hook_count();
  // With one item each target clamps to 0, its own place.
  mgr.reorder_item(a.id, 1);
  EXPECT_EQ(hook_count(), calls);
}

TEST_F(Manager, SelectionAndItsHookRules) {
  mgr.select_all(true);  // empty list: hook all the same
  EXPECT_EQ(hook_count(), 1u);
  auto a = add_file("a"), b = add_file("b");
  mgr.select_all(true);
  // Toggling after select_all shows that only the named item flips: a stays selected and b does
  // not.
  mgr.toggle_selection(b.id);
  EXPECT_TRUE(mgr.get_item(a.id)->selected);
  EXPECT_FALSE(mgr.get_item(b.id)->selected);
  const size_t calls = hook_count();
  mgr.toggle_selection("no-such-id");
  EXPECT_EQ(hook_count(), calls);
  EXPECT_FALSE(mgr.get_item("no-such-id"));
}

TEST_F(Manager, UpdateDeletesTheOldCopyOnlyWhenThePathChanges) {
  auto a = add_file("a");
  const size_t calls = hook_count();
  // An unknown id is refused before anything is stored, so there is no hook call and a's copy
  // stays untouched.
  EXPECT_FALSE(mgr.update_item("no-such-id", a));
  EXPECT_EQ(hook_count(), calls);

  // The new value still names the same staged file, so deleting the old copy here would leave the
  // item without its content.
  StashItem same = a;
  same.name = "renamed";
  EXPECT_TRUE(mgr.update_item(a.id, same));
  EXPECT_TRUE(fs::exists(*a.staged_path));
  EXPECT_EQ(mgr.get_item(a.id)->name, "renamed");

  // A second staged copy with its own folder. Once the item points to it, nothing refers to a's
  // first folder and it has to go.
  auto converted = augment::staging::stage_text("converted");
  ASSERT_TRUE(converted.ok());
  StashItem next = a;
  next.staged_path = converted->string();
  mgr.update_item(a.id, next);
  EXPECT_FALSE(fs::exists(folder_of(a)));
  EXPECT_EQ(mgr.get_item(a.id)->staged_path, converted->string());
  // Two successful updates make two hook calls; the refused one adds none.
  EXPECT_EQ(hook_count(), calls + 2);
}

TEST_F(Manager, ReplaceItemsDiscardsThePackedItemsForGood) {
  auto a = add_file("a"), b = add_file("b"), c = add_file("c");
  // The archive lies directly in the root, with no folder of its own.
  write_file(root() / "bundle.zip", "zip");
  StashItem archive;
  archive.id = common::uuid_v4();
  archive.staged_path = (root() / "bundle.zip").string();
  // The repeated a and the unknown id must do no harm. Taking out a and c leaves b, and the
  // archive is appended after it.
  mgr.replace_items({a.id, c.id, a.id, "unknown"}, archive);
  EXPECT_EQ(ids(), (std::vector<std::string>{b.id, archive.id}));
  EXPECT_FALSE(fs::exists(folder_of(a)));
  EXPECT_FALSE(fs::exists(folder_of(c)));
  // Replaced items bypass the undo slot, and nothing was removed before, so there is nothing to
  // bring back.
  EXPECT_FALSE(mgr.undo_last_remove());

  StashItem lone;
  lone.id = "lone";
  const size_t calls = hook_count();
  // Even when no id matches, the new item is appended and the hook runs once.
  mgr.replace_items({"nobody"}, lone);
  EXPECT_EQ(ids().back(), "lone");
  EXPECT_EQ(hook_count(), calls + 1);
}

TEST_F(Manager, HydrationFlagsOrDropsMissingCopiesWithoutAHook) {
  auto present = add_file("a");
  present.selected = true;
  StashItem gone = present;
  gone.id = "gone";
  // This folder is never created, so the path is well formed but leads to no file.
  gone.staged_path = (root() / common::uuid_v4() / "x").string();
  StashItem unstaged;
  unstaged.id = "unstaged";
  const size_t calls = hook_count();

  // Without dropping, all three items stay. An item with no staged path at all is flagged as
  // missing just like one whose file is gone.
  mgr.hydrate_from_manifest({present, gone, unstaged}, false);
  auto list = mgr.items();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_FALSE((*list)[0].missing);
  EXPECT_TRUE((*list)[1].missing);
  EXPECT_TRUE((*list)[2].missing);
  // Selection does not survive hydration, although present was passed in as selected.
  for (const auto& i : *list) EXPECT_FALSE(i.selected);

  mgr.hydrate_from_manifest({present, gone}, true);
  EXPECT_EQ(ids(), (std::vector<std::string>{present.id}));
  EXPECT_EQ(hook_count(), calls);
}

TEST_F(Manager, OrphanSweepKeepsTheFoldersOfTheListAndTheUndoSlot) {
  // Folders from an earlier run, as listed in stash.json.
  std::vector<StashItem> saved;
  for (const char* name : {"a", "b"}) {
    StashItem item;
    item.id = name;
    // The paths are built by hand and the files written directly, so the manager learns of these
    // folders only through hydration.
    item.staged_path = (root() / common::uuid_v4() / name).string();
    write_file(*item.staged_path, name);
    saved.push_back(item);
  }
  write_file(root() / common::uuid_v4() / "orphan", "o");
  mgr.hydrate_from_manifest(saved, false);
  // Now a is in the undo slot and b in the list, so the sweep must spare both folders and delete
  // just the orphan's.
  mgr.remove_item("a");
  auto swept = augment::staging::sweep_orphans(mgr.live_staged_uuids());
  ASSERT_TRUE(swept.ok());
  EXPECT_EQ(*swept, 1u);
  EXPECT_TRUE(fs::exists(*saved[0].staged_path));
  EXPECT_TRUE(fs::exists(*saved[1].staged_path));
}

TEST_F(Manager, ASnapshotNeverChangesAndIsCopiedOnlyWhileHeld) {
  auto a = add_file("a");
  // While this snapshot is held, a change has to work on a copy of the list, so the snapshot keeps
  // its one unselected item.
  auto held = mgr.items();
  add_file("b");
  mgr.toggle_selection(a.id);
  ASSERT_EQ(held->size(), 1u);
  EXPECT_FALSE((*held)[0].selected);

  // The temporary snapshot is released at the end of this statement and only its address is kept.
  // Holding it would force the next change to copy, and the addresses would differ.
  const auto* before = mgr.items().get();
  held.reset();
  mgr.toggle_selection(a.id);
  EXPECT_EQ(mgr.items().get(), before);  // changed in place
}

TEST_F(Manager, EveryChangeOfTheListRaisesTheRevisionEvenInPlace) {
  auto a = add_file("a");
  auto b = add_file("b");
  // The cases run in order on one list and lean on each other: update needs b before remove takes
  // it, push puts it back, and hydrate refills what clear emptied.
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"toggle", [&] { mgr.toggle_selection(a.id); }},
      {"select all", [&] { mgr.select_all(true); }},
      {"reorder", [&] { mgr.reorder_item(a.id, 1); }},
      {"update", [&] { mgr.update_item(b.id, b); }},
      {"remove", [&] { mgr.remove_item(b.id); }},
      {"push", [&] { mgr.push_item(b); }},
      {"clear", [&] { mgr.clear(); }},
      {"hydrate", [&] { mgr.hydrate_from_manifest({a}, false); }},
  };
  for (const auto& c : cases) {
    uint64_t before = mgr.revision();
    c.change();
    // A change in place leaves the list's address as it was, so the revision is what tells a
    // caller about it. Only an increase is required, not a step of one.
    EXPECT_GT(mgr.revision(), before) << c.what;
  }
  // Reads and the converting set leave it.
  uint64_t before = mgr.revision();
  (void)mgr.items();
  mgr.mark_converting({a.id});
  EXPECT_EQ(mgr.revision(), before);
}

TEST_F(Manager, ConvertingSetIsIndependentOfTheList) {
  EXPECT_FALSE(mgr.is_converting_any());
  // The list is empty here: ids are marked without any item behind them, and unmarking an absent
  // id does nothing.
  mgr.mark_converting({"x", "y"});
  mgr.unmark_converting("x");
  mgr.unmark_converting("absent");
  EXPECT_TRUE(mgr.is_converting("y"));
  EXPECT_FALSE(mgr.is_converting("x"));
  EXPECT_TRUE(mgr.is_converting_any());
  EXPECT_EQ(mgr.converting_ids_snapshot(), (std::unordered_set<std::string>{"y"}));
  // y is still marked, so the attempt fails; x was unmarked above and can be taken again.
  EXPECT_FALSE(mgr.try_mark_converting("y"));
  EXPECT_TRUE(mgr.try_mark_converting("x"));
  EXPECT_EQ(hook_count(), 0u);
}

TEST_F(Manager, OnlyOneOfManyRacingMarksWins) {
  std::atomic<int> wins{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // The check and the insertion must be one step. With two separate calls, several threads
      // could find the id free and all believe they had won.
      if (mgr.try_mark_converting("same")) wins.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wins.load(), 1);
  EXPECT_TRUE(mgr.is_converting("same"));
}

// Discarding items whose stagedPath (as read from stash.json) points anywhere
// but inside the root must not delete anything there.
TEST_F(Manager, HostileStagedPathsDeleteNothing) {
  auto keep = add_file("keep");
  write_file(dir() / "outside" / "precious.txt", "mine");
  write_file(root().parent_path() / "sibling" / "s.txt", "sibling");
  const std::string r = root().string();
  const std::string u = folder_of(keep).filename().string();
  // Some of these paths name the root itself, some climb out of it with "..", and one reaches
  // keep's folder by a detour. The entry with r + "x/precious" merely begins with the same text as
  // the root, so a plain prefix comparison would accept it.
  const std::string hostile[] = {
      r + "/..",
      r,
      r + "/.",
      r + "/",
      (dir() / "outside" / "precious.txt").string(),
      (dir() / "outside").string(),
      r + "/" + u + "/../../outside",
      r + "/" + u + "/..",
      r + "/" + common::uuid_v4() + "/../" + u + "/keep",  // another item's folder
      r + "/../sibling/s.txt",
      r + "x/precious",
      "relative/" + u + "/x",
  };
  for (const std::string& path : hostile) {
    StashItem item;
    item.id = common::uuid_v4();
    item.staged_path = path;
    mgr.hydrate_from_manifest({item, keep}, false);
    mgr.clear();  // the hostile item is discarded for good, keep goes to the slot
    // Moves keep from the slot back to the list. If it stayed there, the next round's clear would
    // displace it and delete the copy that later rounds still check.
    ASSERT_TRUE(mgr.undo_last_remove());
    EXPECT_TRUE(fs::exists(*keep.staged_path)) << path;
    EXPECT_TRUE(fs::exists(dir() / "outside" / "precious.txt")) << path;
    EXPECT_TRUE(fs::exists(root().parent_path() / "sibling" / "s.txt")) << path;
    // The path check itself must yield no target, so nothing is left to delete whatever happens to
    // exist on the disk.
    EXPECT_FALSE(stash::staged_copy_target(root(), path)) << path;
  }
}

TEST_F(Manager, StagedFileDirectlyInTheRootRemovesOnlyThatFile) {
  auto other = add_file("other");
  write_file(root() / "bundle.zip", "zip");
  StashItem bundle;
  bundle.id = "bundle";
  bundle.staged_path = (root() / "bundle.zip").string();
  // The bundle comes first so that clear discards it for good, while other ends up in the slot and
  // keeps its copy.
  mgr.hydrate_from_manifest({bundle, other}, false);
  mgr.clear();
  // The file's parent is the root, so deleting the parent folder, as for an ordinary item, would
  // take every other copy with it.
  EXPECT_FALSE(fs::exists(root() / "bundle.zip"));
  EXPECT_TRUE(fs::exists(*other.staged_path));
  EXPECT_TRUE(fs::is_directory(root()));
}

TEST(StagedCopyTarget, NamesTheItemsOwnFolderOrTheFileInTheRoot) {
  const fs::path root = "/data/pebblecove";
  EXPECT_EQ(stash::staged_copy_target(root, "/data/pebblecove/f.zip"), root / "f.zip");
  // A trailing slash on the root or a doubled slash in the path must not change the result.
  EXPECT_EQ(stash::staged_copy_target("/data/pebblecove/", "/data/pebblecove/f.zip"), root / "f.zip");
  EXPECT_EQ(stash::staged_copy_target(root, "/data/pebblecove//u/"), root / "u");
  // Deeper paths need root/u to be a real folder, which it is not here.
  EXPECT_FALSE(stash::staged_copy_target(root, "/data/pebblecove/u/a.txt"));
}

// Adds and removes from eight threads while a reader takes snapshots: the
// last list the hook saw is the final list, every change ran the hook once,
// and the root holds exactly the folders of the list and the undo slot.
TEST_F(Manager, ConcurrentAddsAndRemovesStayConsistent) {
  // Each thread pushes 25 items and removes those with n = 0, 3, ..., 24, which is 9. In all that
  // makes 200 pushes and 72 removals, so 128 items remain and the hook has run 272 times.
  constexpr int kThreads = 8, kPerThread = 25;
  std::atomic<int> removed{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      auto snap = mgr.items();
      for (const auto& i : *snap) ASSERT_FALSE(i.id.empty());
      for (const auto& name : mgr.live_staged_uuids()) ASSERT_FALSE(name.empty());
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int n = 0; n < kPerThread; ++n) {
        auto staged = augment::staging::stage_text(std::to_string(t * 1000 + n));
        ASSERT_TRUE(staged.ok());
        StashItem item;
        item.id = common::uuid_v4();
        item.staged_path = staged->string();
        mgr.push_item(item);
        // A thread removes only the item it has just pushed, so no other thread can take it first.
        if (n % 3 == 0 && mgr.remove_item(item.id)) ++removed;
      }
    });
  }
  for (auto& w : workers) w.join();
  // Set only after the workers are done, so snapshots are taken throughout all the changes.
  stop = true;
  reader.join();

  EXPECT_EQ(mgr.items()->size(), static_cast<size_t>(kThreads * kPerThread - removed));
  EXPECT_EQ(hook_count(), static_cast<size_t>(kThreads * kPerThread + removed));
  EXPECT_EQ(hook_calls.back(), ids());
  auto live = mgr.live_staged_uuids();
  // No undo or clear follows the removals, so the slot still holds the last removed item, whose
  // folder must be on disk as well.
  EXPECT_EQ(live.size(), mgr.items()->size() + 1);  // + the undo slot
  std::unordered_set<std::string> on_disk;
  for (const auto& name : entries(root())) on_disk.insert(name);
  EXPECT_EQ(on_disk, live);
}

}  // namespace

namespace {

// Fixture for the time between begin_loading and finish_loading, with helpers to build the list
// that a load brings in.
class Loading : public test_support::StashFixture {
 protected:
  // Saved items whose staged copies are on the disk.
  std::vector<StashItem> saved(std::initializer_list<const char*> names) {
    std::vector<StashItem> out;
    for (const char* name : names) {
      StashItem item;
      item.id = name;
      item.staged_path = (augment::staging::get_staging_root() / common::uuid_v4() / name).string();
      // Saved as selected, so that a test can see the load clear the flag.
      item.selected = true;
      write_file(*item.staged_path, name);
      out.push_back(item);
    }
    return out;
  }
};

TEST_F(Loading, ItemsAddedWhileLoadingFollowTheSavedOnesAndAreSavedOnceWithThem) {
  mgr.begin_loading();
  EXPECT_TRUE(mgr.is_loading());
  auto dropped = add_file("dropped");
  auto removed = add_file("removed");
  // An item that comes and goes during the load must not turn up again when the lists are joined.
  EXPECT_TRUE(mgr.remove_item(removed.id));
  EXPECT_EQ(hook_count(), 0u) << "no list is saved before the saved one is in";

  mgr.finish_loading(saved({"a", "b"}), false);
  EXPECT_FALSE(mgr.is_loading());
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", dropped.id}));
  // The init statement keeps the snapshot alive for the whole loop; looping over *mgr.items()
  // directly could leave the list dangling.
  for (auto list = mgr.items(); const auto& i : *list) EXPECT_EQ(i.selected, false) << i.id;
  // Two adds and a removal happened during the load, yet they are saved by one hook call at its
  // end.
  ASSERT_EQ(hook_count(), 1u);
  EXPECT_EQ(hook_calls.back(), ids());

  mgr.toggle_selection("a");
  EXPECT_EQ(hook_count(), 2u);
}

TEST_F(Loading, CallbacksRunOnceAndHearWhetherItemsCameInMeanwhile) {
  for (bool add : {false, true}) {
    SCOPED_TRACE(add);
    std::vector<bool> early, late;
    // Both rounds use the same manager and the count keeps growing, so only the difference is
    // compared.
    const size_t calls = hook_count();
    mgr.begin_loading();
    mgr.when_loaded([&](bool added) { early.push_back(added); });
    if (add) add_file("dropped");
    EXPECT_TRUE(early.empty());
    mgr.finish_loading(saved({"a"}), false);
    EXPECT_EQ(early, std::vector<bool>{add});
    EXPECT_EQ(hook_count(), calls + (add ? 1 : 0)) << "a save only for what came in meanwhile";
    mgr.when_loaded([&](bool added) { late.push_back(added); });
    EXPECT_EQ(late, std::vector<bool>{false}) << "after the load a callback runs at once";
    EXPECT_EQ(early.size(), 1u);
  }
}

TEST_F(Loading, PersistNowAndWaitersWaitForTheLoad) {
  // This flag is atomic because it is read while the threads run. The vector below is plain and is
  // read only after the joins.
  std::atomic<bool> persisted{false};
  std::vector<std::string> persisted_ids;
  mgr.set_on_persist([&]() -> common::Status<std::string> {
    for (auto list = mgr.items(); const auto& i : *list) persisted_ids.push_back(i.id);
    persisted = true;
    return common::Unit{};
  });
  mgr.begin_loading();
  auto dropped = add_file("dropped");
  std::thread mover([&] { EXPECT_TRUE(mgr.persist_now().ok()); });
  std::thread reader([&] {
    mgr.wait_loaded();
    EXPECT_EQ(mgr.items()->size(), 2u);
  });
  // Gives both threads time to reach their wait. If they start late, the check below passes
  // without proving anything, but it cannot fail wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(persisted) << "a write before the saved list is in would lose it";
  mgr.finish_loading(saved({"a"}), false);
  mover.join();
  reader.join();
  EXPECT_EQ(persisted_ids, (std::vector<std::string>{"a", dropped.id}));
}

TEST_F(Loading, ChangesRacingTheEndOfTheLoadAreAllSaved) {
  mgr.begin_loading();
  std::vector<std::thread> adders;
  std::vector<std::string> added(4);
  for (int t = 0; t < 4; ++t) {
    adders.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        StashItem item;
        item.id = "t" + std::to_string(t) + "-" + std::to_string(i);
        mgr.push_item(item);
      }
    });
  }
  // Runs while the adders are pushing, so some items arrive before the end of the load and others
  // after it. Either way they must follow the saved a: 4 * 25 + 1 = 101 items.
  mgr.finish_loading(saved({"a"}), false);
  for (auto& t : adders) t.join();
  auto list = mgr.items();
  ASSERT_EQ(list->size(), 101u);
  EXPECT_EQ((*list)[0].id, "a");
  // The exact count depends on timing: items pushed during the load share one save, later ones
  // cause their own.
  ASSERT_GE(hook_count(), 1u) << "the items added meanwhile are saved";
  EXPECT_EQ(hook_calls.back(), ids()) << "the last save holds every item";
}

}  // namespace
