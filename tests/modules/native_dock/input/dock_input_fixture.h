#pragma once
// A dock on fake ports in a temporary home, with the view's handlers
// reached as the panel's signals reach them, and its hit rectangles laid
// out by hand: tile i at x = 20 + 60 i, the bar from y 100 to 180 in a
// 220 pt high view.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/controller/spawn.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "platform/fake/dock_ports.h"
#include "support/fake_announcer.h"
#include "support/temp_tree.h"

namespace dock_test {

class DockInput : public test_support::TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    native_dock::reset_main_dock_for_tests();
    stash = std::make_shared<stash::StashManager>();
    prefs = std::make_shared<preferences::Preferences>();
    std::shared_ptr<item_jobs::ItemJobs> jobs;
    if (operations) {
      jobs = std::make_shared<item_jobs::ItemJobs>(stash, announcer, operations,
                                                   [spawner = fakes.spawner](std::function<void()> work) {
                                                     return spawner->spawn(item_jobs::kItemJobThreadName, std::move(work));
                                                   });
    }
    dock.emplace(native_dock::panel::spawn(
        stash, [this] { return std::shared_ptr<const preferences::Preferences>(prefs); }, fakes.ports(), announcer,
        jobs));
    fakes.panel->place({100, 500, 400, 220});
    view = dynamic_cast<native_dock::DockView*>(fakes.panel->events);
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    native_dock::reset_main_dock_for_tests();
    TempTree::TearDown();
  }

  // n items "f0.png"... with staged and source paths.
  void seed(size_t n, const std::string& ext = ".png") {
    std::vector<stash::StashItem> items;
    for (size_t i = 0; i < n; ++i) {
      stash::StashItem it;
      it.id = "id" + std::to_string(i);
      it.name = "f" + std::to_string(i) + ext;
      it.path = src(it.name);
      it.staged_path = staged(it.name);
      items.push_back(it);
    }
    stash->hydrate_from_manifest(std::move(items), false);
  }
  std::string src(const std::string& name) const { return (dir() / "src" / name).string(); }
  std::string staged(const std::string& name) const { return (dir() / "staged" / name).string(); }
  // Hit rectangles of a frame with `tiles` tiles and `rows` menu rows.
  void lay_out(size_t tiles, size_t rows = 0) {
    view->with_state([&](native_dock::ViewState& s) { lay_out_in(s, tiles, rows); });
  }
  static void lay_out_in(native_dock::ViewState& s, size_t tiles, size_t rows) {
    s.tile_rects.clear();
    for (size_t i = 0; i < tiles; ++i) s.tile_rects.push_back({20.0f + 60.0f * i, 112, 52, 52});
    s.bar_rect = {10, 100, 380, 80};
    s.menu_button_rect = {350, 122, 36, 36};
    s.menu_rects.clear();
    for (size_t k = 0; k < rows; ++k) s.menu_rects.push_back({40, 10.0f + 20.0f * k, 160, 20});
  }
  template <class F>
  auto locked(F f) {
    return view->with_state(f);
  }
  // A centre point of tile i and of menu row k.
  static float tile_x(size_t i) { return 46.0f + 60.0f * i; }
  static float row_y(size_t k) { return 20.0f + 20.0f * k; }
  void click(float x, float y, int clicks = 1) { fakes.panel->events->on_press(x, y, 1, clicks); }
  void right_click(float x, float y) { fakes.panel->events->on_press(x, y, 3, 1); }
  void mouse_up() { fakes.panel->events->on_release(1); }
  void set_pending(uint32_t n) { view->shared().pending_adds->store(n); }
  void hover_tile(size_t i) { fakes.panel->events->on_motion(tile_x(i), 138); }
  // Whether the view's lock is free (checked from inside a port call).
  bool view_unlocked() { return view->state_lock_free(); }

  platform::fake::FakeDockPorts fakes;
  std::shared_ptr<stash::StashManager> stash;
  std::shared_ptr<preferences::Preferences> prefs;
  std::shared_ptr<test_support::FakeAnnouncer> announcer = std::make_shared<test_support::FakeAnnouncer>();
  // The item jobs' file work; the augment module's when not set.
  std::shared_ptr<item_jobs::Operations> operations;
  std::optional<native_dock::DockController> dock;
  native_dock::DockView* view = nullptr;
};

}  // namespace dock_test
