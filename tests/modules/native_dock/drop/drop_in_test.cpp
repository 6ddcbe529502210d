/*
 * Drops paths on the dock and checks what is staged, which originals are removed and which notices
 * appear. on_drop counts the paths as pending and queues a worker for each; the fake spawner holds
 * the workers until run_all, so a test can look at the state in between. In the fixture's default
 * mode an original is removed once a save of the stash has succeeded, which tests watch through
 * the persist callback. The rules that protect the staging root and the choice of a display name
 * are also tested directly, as plain functions.
 */
#include "modules/native_dock/drop/drop_in.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "modules/augment/staging/staging.h"
#include "modules/native_dock/input/dock_input_fixture.h"

namespace {

namespace fs = std::filesystem;
using native_dock::drop::RootRelation;
using notices::Notice;

class DropIn : public dock_test::DockInput {
 protected:
  std::string file(const std::string& name, const std::string& bytes = "data") {
    fs::path p = dir() / "in" / name;
    write_file(p, bytes);
    return p.string();
  }
  uint32_t pending() { return view->shared().pending_adds->load(); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto list = stash->items(); const auto& it : *list) out.push_back(it.name);
    // Sorted, so that a comparison does not depend on the order in which workers finish.
    std::sort(out.begin(), out.end());
    return out;
  }
  void drop_and_run(std::vector<std::string> paths) {
    ASSERT_TRUE(fakes.panel->events->on_drop(std::move(paths)));
    // The queued workers run here, so on return the items, notices and removals can be checked.
    fakes.spawner->run_all();
  }
};

TEST_F(DropIn, CopyModeStagesEveryPathAndKeepsTheOriginals) {
  prefs->drop_zone.drag_in_mode = preferences::DragInMode::Copy;
  auto a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
  // The fixture may have posted work already, so the renders are counted from this value.
  size_t posted = fakes.main->posted;
  ASSERT_TRUE(fakes.panel->events->on_drop({a, b, c}));
  // The count rises inside on_drop, before a worker has run, and falls back to zero once they are
  // done.
  EXPECT_EQ(pending(), 3u);
  EXPECT_EQ(fakes.spawner->pooled, 3u);
  fakes.spawner->run_all();
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(announcer->stash_changes, 3u);
  EXPECT_EQ(fakes.main->posted - posted, 3u) << "one render each";
  EXPECT_EQ(pending(), 0u);
  EXPECT_TRUE(fs::exists(a) && fs::exists(b) && fs::exists(c));
  EXPECT_TRUE(announcer->notices.empty());
}

TEST_F(DropIn, MoveModeRemovesFilesFoldersAndLinksButNotTheirTargets) {
  auto f = file("a.txt");
  auto folder = dir() / "in" / "Folder";
  write_file(folder / "inner" / "x.txt", "x");
  auto target = file("target.txt");
  fs::path link = dir() / "in" / "link";
  fs::create_symlink(target, link);
  drop_and_run({f, folder.string(), link.string()});
  EXPECT_EQ(stash->items()->size(), 3u);
  EXPECT_FALSE(fs::exists(f));
  EXPECT_FALSE(fs::exists(folder));
  // symlink_status looks at the link itself. A plain exists(link) follows it to the target, which
  // stays, and so would be true even for a link left in place.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(target));
}

// A crash at any moment must leave each dropped file in place or listed,
// with its copy, in a stash file on the disk: an original goes only after a
// save that holds its item.
TEST_F(DropIn, MoveModeRemovesAnOriginalOnlyAfterASavedListHoldsItsItem) {
  const std::vector<std::string> originals = {file("a.txt"), file("b.txt"), file("c.txt")};
  std::set<std::string> saved;  // sources of the items in lists put on the disk
  std::vector<std::string> early;
  // Runs at each save. The check comes before the insert on purpose: an original already gone must
  // have been in a list from an earlier save, because the current one has not succeeded yet.
  // Recording first would hide an original removed too early.
  stash->set_on_persist([&]() -> common::Status<std::string> {
    for (const auto& o : originals)
      if (!fs::exists(o) && saved.count(o) == 0) early.push_back(o);
    // The loop keeps its own hold on the snapshot, so the items live until it ends.
    for (auto list = stash->items(); const auto& item : *list) saved.insert(*item.path);
    return common::Unit{};
  });
  drop_and_run(originals);
  EXPECT_EQ(saved, std::set<std::string>(originals.begin(), originals.end()));
  EXPECT_TRUE(early.empty()) << early.front();
  for (const auto& o : originals) EXPECT_FALSE(fs::exists(o)) << o;

  // A list that cannot be saved keeps the original, with the reason.
  stash->set_on_persist([]() -> common::Status<std::string> { return common::err(std::string("disk full")); });
  const std::string kept = file("d.txt");
  drop_and_run({kept});
  EXPECT_TRUE(fs::exists(kept));
  // Three items from the first drop and the copy of d.txt: a failed save does not take the new
  // item out again.
  EXPECT_EQ(stash->items()->size(), 4u);
  ASSERT_EQ(announcer->notices.size(), 1u);
  EXPECT_EQ(announcer->notices[0],
            Notice::warn("Couldn't remove source",
                             "Kept a copy of \"d.txt\" -- couldn't remove the original (the stash could not be "
                             "saved: disk full)."));
}

// Originals queued while one worker saves wait for the next save, which
// takes them all: a large drop saves a few times, not once a file.
TEST_F(DropIn, OriginalsQueuedDuringASaveShareTheNextOne) {
  const std::vector<std::string> originals = {file("a.txt"), file("b.txt"), file("c.txt")};
  // Used directly, without a drop, so the test decides exactly when each original is queued.
  auto removals = std::make_shared<native_dock::drop::SourceRemovals>(announcer, stash,
                                                                     augment::staging::get_staging_root());
  std::vector<std::vector<bool>> present;  // at each save, which originals are still there
  stash->set_on_persist([&]() -> common::Status<std::string> {
    // The row is added before the nested calls below, so its number tells which save is running.
    present.emplace_back();
    for (const auto& o : originals) present.back().push_back(fs::exists(o));
    // Two more workers finish while the first save runs.
    if (present.size() == 1) {
      // These calls come from within a save. They only queue their paths and return, and the call
      // that is saving picks them up afterwards.
      removals->remove_when_saved(originals[1]);
      removals->remove_when_saved(originals[2]);
    }
    return common::Unit{};
  });
  removals->remove_when_saved(originals[0]);
  // The first save sees all three files. Then a.txt is removed, and the second save, run for b.txt
  // and c.txt together, sees only those two. Three originals thus cost two saves.
  EXPECT_EQ(present, (std::vector<std::vector<bool>>{{true, true, true}, {false, true, true}}));
  for (const auto& o : originals) EXPECT_FALSE(fs::exists(o)) << o;
  EXPECT_TRUE(announcer->notices.empty());
}

TEST_F(DropIn, NoticesForAGonePathAndAnOriginalThatStays) {
  auto gone = (dir() / "in" / "gone.txt").string();
  // An original that cannot be removed: in a read-only folder, or for root
  // (who may remove anything there) a file of /proc.
  fs::path locked = dir() / "locked";
  std::string kept = (locked / "kept.txt").string();
  write_file(kept, "k");
  ::chmod(locked.c_str(), 0555);
  // Root ignores the folder's mode bits, so the read-only folder would not stop the removal. This
  // file can be read and copied, but not unlinked.
  if (::geteuid() == 0) kept = "/proc/self/comm";
  const std::string kept_name = fs::path(kept).filename().string();
  drop_and_run({gone, kept});
  ::chmod(locked.c_str(), 0755);
  ASSERT_EQ(announcer->notices.size(), 2u);
  // Workers give no fixed order of notices, so they are sorted by title; "Couldn't remove" comes
  // before "Couldn't stash".
  std::sort(announcer->notices.begin(), announcer->notices.end(),
            [](const auto& x, const auto& y) { return x.title < y.title; });
  EXPECT_EQ(announcer->notices[0].title, "Couldn't remove source");
  const std::string& message = *announcer->notices[0].message;
  // Only the fixed start and end of the message are compared, because the system's error text
  // between them differs with the cause of the failure.
  const std::string head = "Kept a copy of \"" + kept_name + "\" -- couldn't remove the original (";
  EXPECT_EQ(message.substr(0, head.size()), head) << message;
  EXPECT_NE(message.find("(os error "), std::string::npos) << message;
  // The first bracket closes "(os error N", the second closes the reason as a whole.
  EXPECT_EQ(message.substr(message.size() - 3), ")).") << message;
  EXPECT_EQ(announcer->notices[1], Notice::warn("Couldn't stash that file",
                                                     "PebbleCove couldn't read \"gone.txt\". Permission denied or the "
                                                     "file is gone."));
  EXPECT_EQ(names(), (std::vector<std::string>{kept_name}));
  // Two changes are announced although only one item came in.
  EXPECT_EQ(announcer->stash_changes, 2u);
  EXPECT_EQ(pending(), 0u);
}

TEST_F(DropIn, TheStagingRootAndWhatIsInsideIt) {
  fs::path root = augment::staging::get_staging_root();
  auto outside = file("a.txt");
  drop_and_run({outside});
  // This path lies inside the staging root. Removing it as a moved original would destroy the copy
  // that the first item still points to.
  std::string staged = *stash->items()->front().staged_path;
  // The tile dropped back on the dock: stashed again, never removed.
  drop_and_run({staged});
  EXPECT_TRUE(fs::exists(staged));
  EXPECT_EQ(stash->items()->size(), 2u);
  // The root and any folder holding it are refused, also through a link.
  fs::path link = dir() / "rootlink";
  fs::create_symlink(root, link);
  // Staging the root or its parent would copy the staging folder into itself, and moving it would
  // delete the staged files. The link is refused too, so the check must look at where a path
  // leads.
  drop_and_run({root.string(), root.parent_path().string(), link.string()});
  // The folder of the first staged file is still there, so the refused drops removed nothing from
  // the root.
  EXPECT_TRUE(fs::exists(root / fs::path(staged).parent_path().filename()));
  EXPECT_EQ(stash->items()->size(), 2u);
  ASSERT_EQ(announcer->notices.size(), 3u);
  EXPECT_EQ(announcer->notices[0].title, "Couldn't stash that file");
  EXPECT_EQ(announcer->notices[0].message,
            "\"" + root.filename().string() + "\" holds PebbleCove's staging folder.");
  // A refused path is not removed either, even when it is only a link.
  EXPECT_TRUE(fs::exists(link));
}

// Paths are compared component by component, not as strings: "/a/stager" begins with "/a/stage"
// but is Outside. The root itself counts as HoldsRoot, and a trailing slash does not change that.
TEST(RootRelation, ByComponents) {
  struct Case {
    const char *path, *root;
    RootRelation want;
  } cases[] = {
      {"/a/stage", "/a/stage", RootRelation::HoldsRoot}, {"/a", "/a/stage", RootRelation::HoldsRoot},
      {"/", "/a/stage", RootRelation::HoldsRoot},        {"/a/stage/u/x", "/a/stage", RootRelation::Inside},
      {"/a/stager", "/a/stage", RootRelation::Outside},  {"/a/st", "/a/stage", RootRelation::Outside},
      {"/a/stage/", "/a/stage", RootRelation::HoldsRoot}, {"/b/stage/x", "/a/stage", RootRelation::Outside},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(native_dock::drop::relation_to_root(c.path, c.root), c.want) << c.path;
  }
}

TEST_F(DropIn, RefusedDropsAndUnstartedWorkers) {
  // An empty drop is refused and leaves the pending count at zero.
  EXPECT_FALSE(fakes.panel->events->on_drop({}));
  EXPECT_EQ(pending(), 0u);
  // The spawner now takes no work. The paths were counted before their workers were asked for, so
  // each must be taken off again, or the dock would count as busy for good.
  fakes.spawner->refuse = true;
  EXPECT_FALSE(fakes.panel->events->on_drop({file("a.txt"), file("b.txt")}));
  EXPECT_EQ(pending(), 0u) << "every path without a worker is counted off again";
}

TEST(FileNameOf, LastComponentOrWholePath) {
  using native_dock::drop::file_name_of;
  EXPECT_EQ(file_name_of("/home/me/a.txt"), "a.txt");
  // A trailing slash leaves an empty last component, so the whole path is returned instead.
  EXPECT_EQ(file_name_of("/home/me/dir/"), "/home/me/dir/");
  // The byte 0xFF cannot occur in UTF-8, and here too the whole path is returned.
  EXPECT_EQ(file_name_of("/home/me/bad-\xFF"), "/home/me/bad-\xFF");
}

}  // namespace
