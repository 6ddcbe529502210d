/*
 * Drags tiles out of the dock by calling the panel's event handlers, and reads back what the fake
 * panel was asked to carry. A press is recorded first, a motion of more than five points turns it
 * into a drag, and on_drag_end closes it with true for a refused drop or false for an accepted
 * one. An accepted drop takes the items out of the stash at once, but their staged folders go
 * later, so a test must advance the fake scheduler and then run the fake spawner.
 */
#include <gtest/gtest.h>

#include "modules/native_dock/input/dock_input_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DragOut : public dock_test::DockInput {
 protected:
  void SetUp() override {
    DockInput::SetUp();
    seed(3);
    lay_out(3);
  }
  void press_tile(size_t i) {
    // The hover is set by hand because no motion event came first to find the tile under the
    // pointer.
    locked([&](auto& s) { s.hover = i; });
    click(tile_x(i), 138);
  }
  void select(std::initializer_list<size_t> tiles) {
    for (size_t i : tiles) stash->toggle_selection((*stash->items())[i].id);
  }
  std::vector<std::string> drag_ids() {
    return locked([](auto& s) { return s.drag_ids; });
  }
};

TEST_F(DragOut, StartsOnlyBeyondFivePoints) {
  press_tile(0);
  // Offsets of 3 and 4 give a distance of exactly 5, which must not start a drag. With 4.01 below
  // it is about 5.008, just beyond the limit.
  fakes.panel->events->on_motion(tile_x(0) + 3, 138 + 4);  // exactly 5.0
  EXPECT_TRUE(fakes.panel->drags.empty());
  EXPECT_TRUE(locked([](auto& s) { return s.press.has_value(); }));
  // Checks from inside the call that the view's lock is not held while the panel begins the drag.
  fakes.panel->on_begin_drag = [this] { EXPECT_TRUE(view_unlocked()); };
  fakes.panel->events->on_motion(tile_x(0) + 3, 138 + 4.01f);
  ASSERT_EQ(fakes.panel->drags.size(), 1u);
  EXPECT_EQ(fakes.panel->drags[0], (std::vector<std::string>{staged("f0.png")}));
  EXPECT_FALSE(locked([](auto& s) { return s.press.has_value(); }));
  EXPECT_EQ(drag_ids(), (std::vector<std::string>{"id0"}));
}

// Pressing a selected tile drags the whole selection, in stash order. Pressing tile 1 while 0 and
// 2 are selected drags only tile 1.
TEST_F(DragOut, WhichItemsADragCarries) {
  struct Case {
    std::vector<size_t> selected;
    size_t pressed;
    std::vector<std::string> want;
  } cases[] = {
      {{0, 2}, 0, {"id0", "id2"}},
      {{0, 2}, 2, {"id0", "id2"}},
      {{0, 2}, 1, {"id1"}},
      {{0}, 0, {"id0"}},
  };
  for (const auto& c : cases) {
    seed(3);
    for (size_t i : c.selected) stash->toggle_selection((*stash->items())[i].id);
    fakes.panel->drags.clear();
    locked([&](auto& s) {
      s.hover = c.pressed;
      s.press = native_dock::Press{c.pressed, tile_x(c.pressed), 138};
    });
    fakes.panel->events->on_motion(tile_x(c.pressed) + 10, 138);
    EXPECT_EQ(drag_ids(), c.want) << c.pressed;
    ASSERT_EQ(fakes.panel->drags.size(), 1u);
    EXPECT_EQ(fakes.panel->drags[0].size(), c.want.size());
    // Ended as refused, so the items stay and the next case begins with no drag open.
    fakes.panel->events->on_drag_end(true);
  }
}

TEST_F(DragOut, ItemsWithoutAFileAreLeftOutAndAGoneTileStartsNothing) {
  auto items = *stash->items();
  // Without a staged copy and without a source path the item has nothing a receiver could read.
  items[0].staged_path.reset();
  items[0].path.reset();
  stash->hydrate_from_manifest(items, false);
  locked([](auto& s) { s.press = native_dock::Press{0, 46, 138}; });
  fakes.panel->events->on_motion(60, 138);
  EXPECT_TRUE(fakes.panel->drags.empty());
  // Index 7 lies past the three items, as when a tile vanishes between press and motion.
  locked([](auto& s) { s.press = native_dock::Press{7, 46, 138}; });
  fakes.panel->events->on_motion(60, 138);
  EXPECT_TRUE(fakes.panel->drags.empty());
  EXPECT_FALSE(locked([](auto& s) { return s.press.has_value(); })) << "the press is used up";
}

TEST_F(DragOut, RefusedKeepsEverythingAcceptedRemovesWithUndo) {
  press_tile(1);
  fakes.panel->events->on_motion(tile_x(1) + 20, 138);
  // True means that the receiver refused the drop: nothing is removed or announced, yet the
  // dragged ids are cleared.
  fakes.panel->events->on_drag_end(true);
  EXPECT_EQ(stash->items()->size(), 3u);
  EXPECT_EQ(announcer->stash_changes, 0u);
  EXPECT_TRUE(drag_ids().empty());
  press_tile(1);
  fakes.panel->events->on_motion(tile_x(1) + 20, 138);
  fakes.panel->events->on_drag_end(false);
  EXPECT_EQ(stash->items()->size(), 2u);
  EXPECT_EQ(announcer->stash_changes, 1u);
  EXPECT_EQ(stash->undo_last_remove()->id, "id1");
}

class DragOutFiles : public dock_test::DockInput {};

TEST_F(DragOutFiles, FreedFoldersOutliveTheSessionBySixtySeconds) {
  for (const char* name : {"old.txt", "a.txt", "b.txt", "c.txt"}) {
    write_file(dir() / "in" / name, name);
    ASSERT_TRUE(stash->add_from_path((dir() / "in" / name).string()));
  }
  // A staged file lies in a folder of its own, and that folder is what gets deleted.
  auto folder = [&](size_t i) { return fs::path(*(*stash->items())[i].staged_path).parent_path(); };
  fs::path old_folder = folder(0), a = folder(1), b = folder(2), c = folder(3);
  stash->remove_item((*stash->items())[0].id);  // "old" waits in the undo slot
  // After the removal above, indexes 0 to 2 are a, b and c.
  for (size_t i = 0; i < 3; ++i) stash->toggle_selection((*stash->items())[i].id);
  lay_out(3);
  locked([this](auto& s) { s.press = native_dock::Press{0, tile_x(0), 138}; });
  fakes.panel->events->on_motion(tile_x(0) + 9, 138);
  ASSERT_EQ(fakes.panel->drags.at(0).size(), 3u);
  fakes.panel->events->on_drag_end(false);
  EXPECT_TRUE(stash->items()->empty());
  // The receiver may still be copying: nothing is deleted yet.
  for (const auto& f : {old_folder, a, b, c}) EXPECT_TRUE(fs::exists(f)) << f;
  // One second short of the delay the folders must still be there. The spawner is run as well, so
  // that a deletion queued too early would show.
  fakes.scheduler->advance(59s);
  fakes.spawner->run_all();
  EXPECT_TRUE(fs::exists(a));
  fakes.scheduler->advance(1s);
  fakes.spawner->run_all();
  // Removing a, b and c pushed "old" out of the undo slot, so its folder is freed with those of a
  // and b.
  EXPECT_FALSE(fs::exists(old_folder));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(c)) << "the last one is in the undo slot";
  EXPECT_EQ(stash->undo_last_remove()->name, "c.txt");
}

}  // namespace
