/*
 * Sends presses, releases and right clicks to the dock view through the fake panel's event
 * handler, then checks the stash, the open menu, the host's calls and the notices. The Clicks
 * fixture starts with three items and three hand-laid tiles, with no frame drawn. Items and
 * rectangles are separate state: a test that changes one must change the other itself, or leave
 * them apart on purpose. View state is read and written under the view's lock through locked().
 * The last test shows the dock and draws frames, to check the input region built from them.
 */
#include <gtest/gtest.h>

#include "modules/native_dock/input/dock_input_fixture.h"

namespace {

using native_dock::EngagementLevel;
using native_dock::render::OpenMenu;

class Clicks : public dock_test::DockInput {
 protected:
  // The base SetUp has to run first: it creates the stash that seed fills and the view that
  // lay_out writes to.
  void SetUp() override {
    DockInput::SetUp();
    seed(3);
    lay_out(3);
  }
  void set_hover(std::optional<size_t> i) {
    locked([&](auto& s) { s.hover = i; });
  }
  OpenMenu menu() {
    return locked([](auto& s) { return s.menu; });
  }
  // Reads the stash afresh on each call, so it reflects the latest click. The index is not
  // checked; i must be below the item count.
  bool selected(size_t i) { return (*stash->items())[i].selected; }
};

TEST_F(Clicks, DoubleClickOpensTheItemFileWhateverMenuIsOpen) {
  // Tile 1 spans x 80..132 and y 112..164, so (106, 138) is its centre.
  click(tile_x(1), 138, 2);
  EXPECT_EQ(fakes.host->opened, (std::vector<std::string>{staged("f1.png")}));
  auto items = *stash->items();
  items[2].staged_path.reset();
  // Without a staged path the item can only be opened from its source path, which the next double
  // click expects.
  stash->hydrate_from_manifest(items, false);
  locked([](auto& s) { s.menu = OpenMenu::dock(); });
  click(tile_x(2), 138, 2);
  EXPECT_EQ(fakes.host->opened.back(), src("f2.png"));
  EXPECT_EQ(menu(), OpenMenu::dock());
  // The gap between tiles holds no tile: nothing opens.
  click(74, 138, 2);
  // Tile 0 ends at x 72 and tile 1 starts at 80, so x 74 hits neither and the count stays at the
  // two earlier opens.
  EXPECT_EQ(fakes.host->opened.size(), 2u);
  // No enter or motion event was sent here, so the presses alone raised the engagement.
  EXPECT_EQ(view->bookkeeping().autohide.engagement, EngagementLevel::Engaged);
}

TEST_F(Clicks, ReleaseBadgeSquareIncludesItsEdges) {
  // Tile 0 spans x 20..72, y 112..164: the square is x 58..76, y 108..126.
  struct Case {
    float x, y;
    bool releases;
  } cases[] = {{58, 108, true}, {76, 126, true}, {70, 115, true}, {57.9f, 115, false},
               {76.1f, 115, false}, {70, 107.9f, false}, {70, 126.1f, false}};
  for (const auto& c : cases) {
    // A release removes item 0, so every case needs the three items back.
    seed(3);
    set_hover(0);
    click(c.x, c.y);
    EXPECT_EQ(stash->items()->size(), c.releases ? 2u : 3u) << c.x << "," << c.y;
    if (c.releases) {
      // Index 0 would now name the item that moved up, so the release has to drop the hover.
      EXPECT_FALSE(locked([](auto& s) { return s.hover.has_value(); }));
    }
    // A miss such as (57.9, 115) is still on tile 0 and can arm a press; the button goes up before
    // the next case.
    mouse_up();
  }
}

TEST_F(Clicks, ReleaseWorksOnAConvertingItemAndRunsNothingUnderTheLock) {
  stash->mark_converting({"id0"});
  // The hooks run inside the host's and the announcer's calls, so a handler that called out while
  // holding the view's lock would fail here.
  fakes.host->on_call = [this] { EXPECT_TRUE(view_unlocked()); };
  announcer->on_call = [this] { EXPECT_TRUE(view_unlocked()); };
  set_hover(0);
  click(70, 115);
  EXPECT_FALSE(stash->get_item("id0")) << "released";
  EXPECT_EQ(announcer->stash_changes, 1u);
}

TEST_F(Clicks, MultiSelectModifierTogglesWithoutArmingAPress) {
  using M = preferences::MultiSelectModifier;
  struct Case {
    M chosen;
    platform::Modifiers held;
  } cases[] = {{M::Shift, {.shift = true}},
               {M::Control, {.control = true}},
               {M::Option, {.option = true}},
               {M::Command, {.command = true}}};
  for (const auto& c : cases) {
    // Fresh items keep one modifier's selection from leaking into the next case.
    seed(3);
    prefs->drop_zone.multi_select_modifier = c.chosen;
    fakes.panel->held = c.held;
    set_hover(1);
    // y 150 is on the tile but below the release badge's square, which ends at y 126.
    click(tile_x(1), 150);
    EXPECT_TRUE(selected(1)) << static_cast<int>(c.chosen);
    EXPECT_FALSE(locked([](auto& s) { return s.press.has_value(); }));
    // Another key is not the chosen one: a plain click, which clears.
    fakes.panel->held = {};
    click(tile_x(1), 150);
    EXPECT_TRUE(selected(1)) << "a plain click on a selected tile keeps the selection";
    set_hover(2);
    click(tile_x(2), 150);
    // Tile 2 was not selected, so the plain click on it clears tile 1's selection without
    // selecting tile 2 in its place.
    EXPECT_FALSE(selected(1));
    EXPECT_FALSE(selected(2));
    // Ends the press the plain clicks armed; otherwise the next case would find one and its check
    // for no press would fail.
    mouse_up();
  }
}

TEST_F(Clicks, PlainClickArmsThePressUnlessConverting) {
  set_hover(0);
  click(tile_x(0), 150);
  // Clearing an already empty selection must not be announced as a stash change.
  EXPECT_EQ(announcer->stash_changes, 0u) << "nothing was selected";
  auto press = locked([](auto& s) { return s.press; });
  // Stops the test here if no press was armed, since the next lines dereference it.
  ASSERT_TRUE(press);
  EXPECT_EQ(press->tile, 0u);
  EXPECT_FLOAT_EQ(press->x, tile_x(0));
  fakes.panel->events->on_release(1);
  EXPECT_FALSE(locked([](auto& s) { return s.press.has_value(); }));
  stash->mark_converting({"id0"});
  click(tile_x(0), 150);
  EXPECT_FALSE(locked([](auto& s) { return s.press.has_value(); }));
}

TEST_F(Clicks, MenuTransitions) {
  right_click(tile_x(1), 138);
  EXPECT_EQ(menu(), OpenMenu::item(1));
  right_click(tile_x(2), 138);
  EXPECT_EQ(menu(), OpenMenu::closed()) << "a right click with a menu open only closes it";
  // (300, 170) is inside the bar but right of the last tile, which ends at x 192, so the dock's
  // own menu opens.
  right_click(300, 170);
  EXPECT_EQ(menu(), OpenMenu::dock());
  // This closes the dock menu again, so that the menu button is pressed with no menu open.
  right_click(300, 170);
  click(368, 140);
  EXPECT_EQ(menu(), OpenMenu::dock()) << "the menu button";
  // A click on the bar outside the rows closes the menu and runs nothing.
  lay_out(3, 3);
  // The rows span x 40..200 and y 10..70, so this point misses them all.
  click(300, 170);
  EXPECT_EQ(menu(), OpenMenu::closed());
  EXPECT_EQ(fakes.host->settings_opened, 0u);
}

TEST_F(Clicks, MoreExpandsThenARowOfTheExpandedPartRuns) {
  // f0.png first of three: Open, Convert..., Move right, Duplicate, Release, Delete File, More…
  lay_out(3, 12);
  right_click(tile_x(0), 138);
  locked([](auto& s) { s.menu_hover = 2; });
  // Row 6 covers y 130..150, and (100, 140) also lies on tile 1. The open menu takes the press
  // before the tile under it.
  click(100, row_y(6));
  EXPECT_EQ(menu(), OpenMenu::item(0));
  EXPECT_TRUE(locked([](auto& s) { return s.menu_expanded; }));
  EXPECT_FALSE(locked([](auto& s) { return s.menu_hover.has_value(); }));
  // Expanded: ..., Delete File, Resize..., Remove Metadata, Reveal in File Manager, Copy Path
  click(100, row_y(9));
  // Counting Open as row 0, Delete File is row 5 and Copy Path row 9. The twelve rectangles laid
  // out at the start cover both the short and the expanded list.
  EXPECT_EQ(menu(), OpenMenu::closed());
  EXPECT_FALSE(locked([](auto& s) { return s.menu_expanded; }));
  EXPECT_EQ(fakes.host->copied, (std::vector<std::string>{staged("f0.png")}));
}

TEST_F(Clicks, ItemMenuActsOnTheItemNowAtItsTile) {
  lay_out(3, 7);
  right_click(tile_x(1), 138);
  stash->remove_item("id1");  // elsewhere, while the menu is open
  // Tile 1 is now f2.png, the last: Open, Convert..., Move left, ...
  click(100, row_y(2));
  // After the removal the order is f0, f2. The menu holds a tile index, not an item id, so Move
  // left acts on f2 and leaves f0 last.
  EXPECT_EQ(stash->items()->back().id, "id0") << "Move left moved f2 before f0";
  EXPECT_EQ(announcer->stash_changes, 1u);
  // A tile with no item any more runs nothing.
  right_click(tile_x(2), 138);
  // Three tiles are still laid out over two items, so tile 2 can be hit but has no item behind it.
  click(100, row_y(0));
  EXPECT_TRUE(fakes.host->opened.empty());
}

TEST_F(Clicks, OverflowEmptyBarAndHint) {
  locked([](auto& s) { s.search_rect = native_dock::HitRect{200, 100, 52, 80}; });
  click(220, 140);
  EXPECT_EQ(fakes.host->count("dock-open-search"), 1u);
  EXPECT_EQ(menu(), OpenMenu::closed());
  // The overflow tile starts at x 200, exactly where the next clicks land, so its rectangle has to
  // go first.
  locked([](auto& s) { s.search_rect.reset(); });

  stash->clear();
  lay_out(0);
  set_pending(1);
  click(200, 140);
  EXPECT_TRUE(announcer->notices.empty()) << "a drop is still being staged";
  set_pending(0);
  click(200, 140);
  click(200, 140);
  // Two clicks give two notices: the hint is repeated, not shown once.
  ASSERT_EQ(announcer->notices.size(), 2u);
  EXPECT_EQ(announcer->notices[0].title, "Drag files onto the pill");
  EXPECT_EQ(announcer->notices[0].message,
            "PebbleCove doesn't have a file picker -- drag files here from the file manager or any other application to "
            "add them.");
  click(200, 40);
  EXPECT_EQ(announcer->notices.size(), 2u) << "outside the bar";
}

TEST_F(Clicks, HitTestClaimsTheBandTheTooltipAndTheRows) {
  fakes.panel->place({100, 500, 400, 220});
  // The band: 220 - 28 - 80 = 112 to 192, across the bar's width (10..390).
  struct Case {
    float x, y;
    bool tooltip, menu, want;
  } cases[] = {
      {50, 112, false, false, true},  {50, 191.9f, false, false, true}, {50, 192, false, false, false},
      {9.9f, 150, false, false, false}, {389.9f, 150, false, false, true}, {50, 60, false, false, false},
      {50, 60, true, false, true},    {395, 60, true, false, false},    {100, row_y(1), false, true, true},
      {300, row_y(1), false, true, false},
  };
  for (const auto& c : cases) {
    locked([&](auto& s) {
      // The two alphas lie on either side of the point where a fading tooltip stops claiming the
      // area above the bar.
      s.anim.tooltip_alpha = c.tooltip ? 0.5f : 0.005f;
      s.menu = c.menu ? OpenMenu::dock() : OpenMenu::closed();
    });
    lay_out(3, c.menu ? 3 : 0);
    // The band's y range comes from the view's height, not from the laid-out bar, which ends at y
    // 180: (50, 191.9) is still claimed. Top and left edges belong to the band, the bottom one
    // does not.
    EXPECT_EQ(view->hit_test(c.x, c.y), c.want) << c.x << "," << c.y;
  }
  // An empty bar rectangle stands for a view that has not drawn yet.
  locked([](auto& s) { s.bar_rect = {}; });
  EXPECT_TRUE(view->hit_test(1, 1)) << "before the first frame everything is claimed";
  EXPECT_FALSE(view->claimed_region().has_value());
}

}  // namespace

namespace {

using DockInputRegion = dock_test::DockInput;

TEST_F(DockInputRegion, FollowsTheDrawnFrame) {
  seed(2);
  EXPECT_FALSE(fakes.panel->input_region.has_value()) << "all of the window before the first frame";
  dock->show_with_reason(native_dock::ShowReason::Manual, std::nullopt, -1, -1);
  ASSERT_TRUE(fakes.panel->display());
  ASSERT_TRUE(fakes.panel->input_region.has_value());
  auto bar = fakes.panel->input_region->at(0);
  EXPECT_EQ(bar.height, 80);
  EXPECT_EQ(bar.y + bar.height, fakes.panel->last_height - 28.0);
  EXPECT_EQ(fakes.panel->input_region->size(), 1u);
  // Counts how often the region was handed to the panel, so that setting an equal region again
  // would also be noticed.
  size_t sets = fakes.panel->input_region_sets;
  fakes.panel->request_draw();
  fakes.panel->display();
  EXPECT_EQ(fakes.panel->input_region_sets, sets) << "an unchanged frame keeps it";
  fakes.panel->events->on_press(bar.x + 1, 0, 3, 1);  // off the tiles: the dock menu
  fakes.panel->display();
  EXPECT_EQ(fakes.panel->input_region->size(), 1u + 3u) << "the bar and the dock menu's three rows";
}

}  // namespace
