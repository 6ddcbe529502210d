/*
 * Runs the rows of the item menu and the dock menu by label or number, and checks their effect on
 * the stash, the fake host and the notices. The fake host records each request and returns the
 * error or answer a test has set, so failures and the delete question need no desktop. Items are
 * passed as copies, which lets a test strip or change their paths without touching the stash.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/input/dock_input_fixture.h"

namespace {

using notices::Notice;

class Actions : public dock_test::DockInput {
 protected:
  void SetUp() override {
    DockInput::SetUp();
    seed(3);
  }
  // Returns a copy of what is at position i now, so after a move the same index may give another
  // item.
  stash::StashItem item(size_t i) { return (*stash->items())[i]; }
  void run(const std::string& label, const stash::StashItem& it, size_t tile = 0) {
    view->run_item_dispatch(label, it, tile);
  }
};

TEST_F(Actions, CopyPathTakesTheStagedCopyThenTheSource) {
  auto both = item(0), source_only = item(1), none = item(2);
  source_only.staged_path.reset();
  none.staged_path.reset();
  // The three copies cover the order of choice: the staged copy wins, then the source path, and
  // with neither there is only a warning.
  none.path.reset();
  run("Copy Path", both);
  run("Copy Path", source_only);
  run("Copy Path", none);
  fakes.host->copy_error = "clipboard: the text could not be set";
  run("Copy Path", both);
  // The last entry comes from the call that failed: the fake records the text even when it returns
  // an error.
  EXPECT_EQ(fakes.host->copied, (std::vector<std::string>{staged("f0.png"), src("f1.png"), staged("f0.png")}));
  EXPECT_EQ(announcer->notices,
            (std::vector<Notice>{Notice::info("Path copied", staged("f0.png")),
                                     Notice::info("Path copied", src("f1.png")),
                                     Notice::warn("Nothing to copy", "This item has no file path."),
                                     Notice::warn("Couldn't copy path", "clipboard: the text could not be set")}));
}

TEST_F(Actions, RevealShareAndEmailReportTheirErrorsAndSkipItemsWithoutAFile) {
  auto none = item(2);
  none.staged_path.reset();
  none.path.reset();
  // Unlike Copy Path, these rows stay silent for an item without a file: no notice and no request
  // to the host.
  for (const char* label : {"Reveal in File Manager", "Share...", "Email...", "Open"}) run(label, none);
  EXPECT_TRUE(announcer->notices.empty());
  EXPECT_TRUE(fakes.host->revealed.empty() && fakes.host->shared.empty() && fakes.host->emailed.empty());
  fakes.host->reveal_error = "reveal failed: no file manager";
  fakes.host->share_error = "no application chooser can be shown";
  fakes.host->email_error = "Compose Email sharing service unavailable";
  run("Reveal in File Manager", item(0));
  run("Share...", item(0));
  run("Email...", item(0));
  run("Open", item(0));
  // The mail gets the path of the staged file together with the item's name.
  EXPECT_EQ(fakes.host->emailed.at(0), (std::pair<std::string, std::string>{staged("f0.png"), "f0.png"}));
  EXPECT_EQ(fakes.host->opened, (std::vector<std::string>{staged("f0.png")}));
  EXPECT_EQ(announcer->notices,
            (std::vector<Notice>{Notice::warn("Reveal failed", "reveal failed: no file manager"),
                                     Notice::warn("Share failed", "no application chooser can be shown"),
                                     Notice::warn("Email failed", "Compose Email sharing service unavailable")}));
}

TEST_F(Actions, DeleteAsksWithNoDockLockHeld) {
  bool asked_free = false;
  // Called while the delete question is open. It checks that the view's lock is free and then
  // enters the dock state, as a timer could during a modal dialog.
  fakes.host->during_confirm = [&] {
    asked_free = view_unlocked();
    // Timers and posts run during the modal question: the dock slot is free.
    native_dock::with_dock_state([](native_dock::MainDockState&) {});
  };
  // The first answer is no, so the file and the item both stay.
  run("Delete File", item(0));
  EXPECT_TRUE(asked_free);
  EXPECT_EQ(fakes.host->asked_delete, (std::vector<std::string>{"f0.png"}));
  EXPECT_EQ(stash->items()->size(), 3u);
  EXPECT_TRUE(fakes.host->trashed.empty());
  fakes.host->delete_answer = true;
  run("Delete File", item(0));
  // The source goes to the trash, not the staged copy, and the removed item can still be undone.
  EXPECT_EQ(fakes.host->trashed, (std::vector<std::string>{src("f0.png")}));
  EXPECT_EQ(stash->items()->size(), 2u);
  EXPECT_EQ(announcer->stash_changes, 1u);
  EXPECT_EQ(stash->undo_last_remove()->id, "id0");
}

// A Duplicate's source is the first item's staged copy: deleting it trashes
// nothing in (or above) the staging root, and removes only that item.
TEST_F(Actions, DeleteTrashesNoSourceInsideOrHoldingTheStagingRoot) {
  const auto root = test_support::staging_root();
  fakes.host->delete_answer = true;
  struct Case {
    std::optional<std::string> source;
    bool trashed;
  } cases[] = {
      {(root / "8d0c" / "f0.png").string(), false},
      {(root / "8d0c" / ".." / "8d0c" / "f0.png").string(), false},
      {root.string(), false},
      {root.parent_path().string(), false},
      {(root.parent_path() / "pebblecove-other" / "f0.png").string(), true},
      {src("f0.png"), true},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.value_or("no source"));
    auto dup = item(0);
    dup.id = "dup";
    dup.path = c.source;
    dup.staged_path = (root / "51e7" / "f0.png").string();
    // Pushed anew for each case, because the delete below removes it whether or not a source is
    // trashed.
    stash->push_item(dup);
    fakes.host->trashed.clear();
    run("Delete File", dup);
    EXPECT_EQ(fakes.host->trashed, c.trashed ? std::vector<std::string>{*c.source} : std::vector<std::string>{});
    // The question is told beforehand whether a file will be trashed, and that must agree with
    // what happens.
    EXPECT_EQ(fakes.host->asked_trashes.back(), c.trashed);
    auto ids = *stash->items();
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_TRUE(std::none_of(ids.begin(), ids.end(), [](const auto& i) { return i.id == "dup"; }));
  }
}

TEST_F(Actions, MovesReleaseAndTheConvertEvents) {
  // The order id0, id1, id2 becomes id1, id0, id2. That is why item(0) is id1 in the calls that
  // follow.
  run("Move right", item(0));
  EXPECT_EQ(item(1).id, "id0");
  run("Move left", item(0));  // id1, already first: clamped, still announced
  EXPECT_EQ(announcer->stash_changes, 2u);
  run("Convert...", item(0));
  run("Resize...", item(0));
  auto& ev = fakes.host->events;
  EXPECT_EQ(ev[0].first, "dock-open-convert");
  // The payloads are compared as exact text. Resize sends the same ids as Convert and adds an
  // intent.
  EXPECT_EQ(ev[0].second.dump(), R"({"itemIds":["id1"]})");
  EXPECT_EQ(ev[1].second.dump(), R"({"intent":"resize","itemIds":["id1"]})");
  run("Release", item(0));
  EXPECT_EQ(stash->items()->size(), 2u);
}

TEST_F(Actions, DockMenuRows) {
  dock->show_with_reason(native_dock::ShowReason::Manual, std::nullopt, -1, -1);
  view->run_dock_menu_row(0);
  EXPECT_EQ(fakes.host->settings_opened, 1u);
  // With items in the stash row 1 is Clear All; on an empty stash the same row is Hide. The rows
  // thus depend on the stash at the time of the call.
  view->run_dock_menu_row(1);
  EXPECT_TRUE(stash->items()->empty());
  EXPECT_EQ(stash->undo_last_remove()->id, "id2") << "Clear All keeps the last item for undo";
  // Emptied once more, so the menu has the rows of an empty stash whatever the undo above put
  // back.
  stash->clear();
  view->run_dock_menu_row(2);  // no third row on an empty stash
  EXPECT_TRUE(fakes.panel->is_visible());
  view->run_dock_menu_row(1);  // "Hide"
  // Hiding takes time, so the clock moves before the panel is checked.
  fakes.scheduler->advance(std::chrono::seconds(1));
  EXPECT_FALSE(fakes.panel->is_visible());
}

}  // namespace
