/*
 * Moves a pointer over the dock through the fake panel's events and checks which tile is hovered,
 * when the tooltip appears, how far the dock counts as engaged and when it redraws. Time passes
 * only when a test advances the fake scheduler or clock, so delays can be checked to the
 * millisecond. The Hover tests mostly use hand-laid tiles. The rules for a hover after the tiles
 * moved are then checked as plain functions, and last through drawn frames in which the dock
 * widens under a resting pointer.
 */
#include <gtest/gtest.h>

#include "modules/native_dock/input/dock_input_fixture.h"
#include "modules/native_dock/input/hover.h"

namespace {

using namespace std::chrono_literals;
using native_dock::EngagementLevel;
using native_dock::render::OpenMenu;

class Hover : public dock_test::DockInput {
 protected:
  // Items and tiles have to agree in number, and both need the stash and view made by the base
  // SetUp.
  void SetUp() override {
    DockInput::SetUp();
    seed(3);
    lay_out(3);
  }
  bool shown() {
    return locked([](auto& s) { return s.tooltip_shown; });
  }
  std::optional<size_t> hover() {
    return locked([](auto& s) { return s.hover; });
  }
  // Runs the timers that fall due within d; the time the view measures hovers by moves along with
  // it.
  void wait(std::chrono::milliseconds d) { fakes.scheduler->advance(d); }
};

TEST_F(Hover, TooltipDueThroughTheTimerAfterTheDelay) {
  hover_tile(0);
  EXPECT_EQ(hover(), 0u);
  EXPECT_FALSE(shown());
  // Exactly one timer is pending, set for the whole tooltip delay.
  EXPECT_EQ(fakes.scheduler->pending_delays(), (std::vector<std::chrono::nanoseconds>{300ms}));
  wait(299ms);
  EXPECT_FALSE(shown());
  wait(1ms);
  EXPECT_TRUE(shown());
  // The timer clears the flag when it fires, so the flag stands only while a reveal is pending.
  EXPECT_FALSE(locked([](auto& s) { return s.tooltip_scheduled; }));
}

TEST_F(Hover, ZeroDelayShowsInTheFirstMoveWithoutATimer) {
  prefs->drop_zone.tooltip_delay_ms = 0;
  hover_tile(1);
  EXPECT_TRUE(shown());
  EXPECT_EQ(fakes.scheduler->pending(), 0u);
}

TEST_F(Hover, FromAToBWhileAsRevealIsPending) {
  hover_tile(0);
  wait(100ms);
  hover_tile(1);
  // The reveal set for A stays the only timer, although the hover has moved on to B.
  EXPECT_EQ(fakes.scheduler->pending(), 1u) << "no second reveal for B";
  wait(200ms);  // A's reveal fires 200 ms into B's hover
  EXPECT_FALSE(shown());
  wait(150ms);
  // At 450 ms B has been hovered for 350 ms, longer than the 300 ms delay, but no timer is left to
  // notice it.
  EXPECT_FALSE(shown()) << "nothing else is scheduled";
  // One point further is still tile 1. The hover does not change, but the move checks the delay
  // again and finds it passed.
  fakes.panel->events->on_motion(tile_x(1) + 1, 138);
  EXPECT_TRUE(shown());
}

TEST_F(Hover, AVisibleTooltipMovesToTheNextTileAtOnce) {
  hover_tile(0);
  wait(300ms);
  // An alpha of 0.05 still counts as visible and 0.04 below does not, so tile 1 gets the tooltip
  // at once while tile 2 has to wait out the delay.
  locked([](auto& s) { s.anim.tooltip_alpha = 0.05f; });
  hover_tile(1);
  EXPECT_TRUE(shown());
  locked([](auto& s) { s.anim.tooltip_alpha = 0.04f; });
  hover_tile(2);
  EXPECT_FALSE(shown());
}

TEST_F(Hover, BarBackgroundKeepsTheHoverMenuRowsAndOverflowClearIt) {
  hover_tile(1);
  // Below the tiles, which end at y 164, and right of the last one, but still on the bar.
  fakes.panel->events->on_motion(300, 170);
  EXPECT_EQ(hover(), 1u);
  locked([](auto& s) { s.search_rect = native_dock::HitRect{260, 100, 52, 80}; });
  fakes.panel->events->on_motion(280, 170);
  EXPECT_FALSE(hover());
  EXPECT_TRUE(locked([](auto& s) { return s.search_hover; }));
  // Sets a hover again, so that the menu row has something to clear.
  hover_tile(1);
  lay_out(3, 2);
  // The rows take the pointer with both their rectangles and an open menu in place; lay_out sets
  // only the rectangles.
  locked([](auto& s) { s.menu = OpenMenu::dock(); });
  fakes.panel->events->on_motion(100, row_y(1));
  EXPECT_FALSE(hover());
  EXPECT_EQ(locked([](auto& s) { return s.menu_hover; }), 1u);
}

TEST_F(Hover, EnteringAndEngaging) {
  fakes.panel->events->on_enter(300, 170);
  EXPECT_EQ(view->bookkeeping().autohide.engagement, EngagementLevel::Entered);
  fakes.panel->events->on_motion(310, 170);
  EXPECT_EQ(view->bookkeeping().autohide.engagement, EngagementLevel::Entered) << "the bar's background does not engage";
  hover_tile(0);
  EXPECT_EQ(view->bookkeeping().autohide.engagement, EngagementLevel::Engaged);
}

TEST_F(Hover, AMoveOnThePeekPillShowsTheDockAtThePointer) {
  prefs->drop_zone.hide_behavior = preferences::HideBehavior::Peek;
  locked([](auto& s) { s.peeked = true; });
  fakes.panel->place({100, 500, 400, 220});
  fakes.panel->events->on_motion(30, 40);
  // The panel's frame starts at (100, 500), so the view's (30, 40) is (130, 540) on the screen.
  EXPECT_EQ(dock->shared()->anchor_copy(), (platform::ScreenPoint{130, 540}));
  EXPECT_TRUE(fakes.panel->is_visible());
  EXPECT_FALSE(locked([](auto& s) { return s.peeked; }));
  EXPECT_EQ(view->bookkeeping().autohide.show_reason, native_dock::ShowReason::Activation);
  EXPECT_TRUE(view->bookkeeping().peek_exit_at.has_value());
}

// The dock never has the keyboard: a key pressed elsewhere reaches it only
// as a change of the modifiers held.
TEST_F(Hover, TheQuickLookModifierPressedOverARestingTileGrowsTheTooltip) {
  dock->show_with_reason(native_dock::ShowReason::Manual, std::nullopt, -1, -1);
  wait(3500ms);
  // Hand-laid rectangles go in after the show, because hover_tile aims at their fixed coordinates.
  lay_out(3);
  hover_tile(0);
  wait(1000ms);  // shown and faded in; nothing moves any more
  ASSERT_TRUE(shown());
  ASSERT_FLOAT_EQ(locked([](auto& s) { return s.anim.top_area_target; }), 34.0f);
  auto rested = view->bookkeeping().last_redraw_at;
  // Without this step a redraw would carry the same time as the last one, and the check below
  // could not see it.
  fakes.clock->advance(50ms);
  fakes.panel->held.option = true;
  fakes.panel->events->on_modifiers_changed();
  EXPECT_NE(view->bookkeeping().last_redraw_at, rested);
  EXPECT_FLOAT_EQ(locked([](auto& s) { return s.anim.top_area_target; }), 168.0f) << "preview mode";
  // 60 frames of 33 ms give the height about two seconds to reach its target.
  for (int frame = 0; frame < 60; ++frame) {
    fakes.panel->display();
    wait(33ms);
  }
  EXPECT_FLOAT_EQ(locked([](auto& s) { return s.anim.top_area_height; }), 168.0f) << "the frames ran on";

  // No tile hovered and no tooltip left: a modifier changes nothing.
  fakes.panel->events->on_leave();
  // Leaving ends the hover, but a tooltip may still be fading; setting its alpha to zero removes
  // the other reason to redraw.
  locked([](auto& s) { s.anim.tooltip_alpha = 0.0f; });
  rested = view->bookkeeping().last_redraw_at;
  fakes.clock->advance(50ms);
  fakes.panel->held.option = false;
  fakes.panel->events->on_modifiers_changed();
  EXPECT_EQ(view->bookkeeping().last_redraw_at, rested);
}

TEST_F(Hover, MovesRedrawAtMostEvery16MsUnlessTheHoverChanges) {
  hover_tile(0);
  auto redrawn = view->bookkeeping().last_redraw_at;
  fakes.clock->advance(10ms);
  fakes.panel->events->on_motion(tile_x(0) + 2, 138);
  EXPECT_EQ(view->bookkeeping().last_redraw_at, redrawn);
  // 10 + 6 ms makes exactly 16 ms since the last redraw, which is enough. The move at 10 ms was
  // not.
  fakes.clock->advance(6ms);
  fakes.panel->events->on_motion(tile_x(0) + 3, 138);
  EXPECT_NE(view->bookkeeping().last_redraw_at, redrawn);
  redrawn = view->bookkeeping().last_redraw_at;
  fakes.clock->advance(1ms);
  // Only 1 ms after a redraw, but the hovered tile changes, so the limit does not hold it back.
  hover_tile(1);
  EXPECT_NE(view->bookkeeping().last_redraw_at, redrawn);
}

}  // namespace

namespace {

using native_dock::HitRect;
using native_dock::PointerPosition;
using native_dock::input::acted_tile;
using native_dock::input::hover_after_layout;

TEST(HoverRules, AfterTheTilesMovedUnderAStillPointer) {
  // Three tiles 52 wide, 8 apart, from x 42; the pointer's y is on them.
  std::vector<HitRect> three{{42, 40, 52, 52}, {102, 40, 52, 52}, {162, 40, 52, 52}};
  // Two rectangles for three items stand for a frame that does not draw all of them.
  std::vector<HitRect> two{{42, 40, 52, 52}, {102, 40, 52, 52}};
  std::vector<std::string> abc{"a", "b", "c"}, xabc{"x", "a", "b", "c"}, bc{"b", "c"};
  struct Case {
    const char* what;
    std::optional<size_t> hover;
    std::vector<std::string> old_ids, new_ids;
    PointerPosition pointer;
    std::vector<HitRect> rects;
    // Set when the pointer is on something other than a tile that takes the hover away.
    bool off_tiles;
    std::optional<size_t> want;
  } cases[] = {
      {"the tile now under the pointer", 0, abc, abc, {170, 60}, three, false, 2},
      {"a tile under a pointer that had none", std::nullopt, abc, abc, {110, 60}, three, false, 1},
      {"on the bar: the hovered item where its tile went", 0, abc, xabc, {30, 60}, three, false, 1},
      {"on the bar: the hovered item gone", 0, abc, bc, {30, 60}, two, false, std::nullopt},
      {"on the bar: the hovered item past the drawn tiles", 2, abc, abc, {30, 60}, two, false, std::nullopt},
      {"over a menu row or the overflow tile", 0, abc, abc, {30, 60}, three, true, std::nullopt},
      {"the pointer outside the view keeps it", 1, abc, abc, {}, three, false, 1},
      {"a hover past the old tiles", 5, abc, abc, {30, 60}, three, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // A pointer on a tile decides alone: x 170 is in 162..214, so tile 2. At x 30, left of every
    // tile, the hover follows its id instead: "a" moves from index 0 to 1 in xabc and is lost in
    // bc. "c" keeps index 2, but with two tiles drawn it is lost too.
    EXPECT_EQ(hover_after_layout(c.hover, c.old_ids, c.new_ids, c.pointer, c.rects, c.off_tiles), c.want) << c.what;
  }
  EXPECT_EQ(acted_tile(110, 60, three, 0), 1u);
  // No tile lies under x 30, so the hovered tile is acted on; a tile under the point goes before
  // it.
  EXPECT_EQ(acted_tile(30, 60, three, 0), 0u);
  EXPECT_EQ(acted_tile(30, 60, three, std::nullopt), std::nullopt);
}

// Real frames: a pointer resting on a tile while three dropped files join
// the stash. The dock widens and moves under it; what it shows hovered,
// what a click selects and what Space previews is the tile drawn there.
class HoverResize : public dock_test::DockInput {
 protected:
  void SetUp() override {
    DockInput::SetUp();
    prefs->general.reduced_motion = true;
    seed(2, ".pdf");
    dock->show_with_reason(native_dock::ShowReason::Manual, std::nullopt, -1, -1);
    fakes.scheduler->advance(3500ms);
    // The tests read the tile rectangles of a drawn frame, so one has to be drawn before they
    // start.
    fakes.panel->display();
  }
  // The centre of tile i as drawn last, in screen coordinates.
  platform::ScreenPoint screen_centre(size_t i) {
    // at() throws if tile i was not drawn, instead of giving a point from nowhere.
    auto r = locked([i](auto& s) { return s.tile_rects.at(i); });
    auto f = fakes.panel->frame();
    return {f.x + r.x + r.w / 2, f.y + r.y + r.h / 2};
  }
  // Rests the pointer on the centre of tile i until the magnified frame settles.
  platform::ScreenPoint rest_on(size_t i) {
    platform::ScreenPoint at{};
    // Magnifying the hovered tile shifts the tiles, so the centre is read again after every frame.
    // The 20 ms step is longer than the 16 ms limit on redraws.
    for (int k = 0; k < 4; ++k) {
      at = screen_centre(i);
      auto f = fakes.panel->frame();
      fakes.panel->events->on_motion(static_cast<float>(at.x - f.x), static_cast<float>(at.y - f.y));
      fakes.scheduler->advance(20ms);
      fakes.panel->display();
    }
    return at;
  }
  std::optional<size_t> hover() {
    return locked([](auto& s) { return s.hover; });
  }
  // The tile drawn under a screen point in the last frame.
  std::optional<size_t> drawn_under(platform::ScreenPoint p) {
    auto f = fakes.panel->frame();
    // The rectangles are relative to the view, so the frame's origin comes off the screen point
    // first.
    return locked([&](auto& s) {
      return native_dock::first_containing(s.tile_rects, static_cast<float>(p.x - f.x), static_cast<float>(p.y - f.y));
    });
  }
};

TEST_F(HoverResize, TheTileDrawnUnderAStillPointerIsTheOneHoveredClickedAndPreviewed) {
  auto at = rest_on(1);
  ASSERT_EQ(hover(), 1u);
  auto items = *stash->items();
  for (size_t i = 0; i < 3; ++i) {
    stash::StashItem it;
    it.id = "new" + std::to_string(i);
    it.name = "new" + std::to_string(i) + ".jpg";
    it.staged_path = staged(it.name);
    items.push_back(it);
  }
  // This changes the stash alone; the view takes up the new items in the resync below. No motion
  // event is sent from here on.
  stash->hydrate_from_manifest(items, false);
  for (int k = 0; k < 3; ++k) {
    view->resync_and_redraw();
    fakes.panel->display();
    fakes.scheduler->advance(20ms);
  }
  fakes.panel->display();
  auto under = drawn_under(at);
  ASSERT_TRUE(under);
  // If the same tile were still there, the checks after this would pass without showing anything.
  ASSERT_NE(*under, 1u) << "the dock moved under the pointer";
  EXPECT_EQ(hover(), under);

  prefs->drop_zone.multi_select_modifier = preferences::MultiSelectModifier::Shift;
  fakes.panel->held.shift = true;
  // The dock has widened, so the resting screen point has new view coordinates.
  auto f = fakes.panel->frame();
  click(static_cast<float>(at.x - f.x), static_cast<float>(at.y - f.y));
  mouse_up();
  fakes.panel->held.shift = false;
  auto now = *stash->items();
  // The Shift click toggles a single tile; a click that acted on the old index would select
  // another item.
  for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].selected, i == *under) << now[i].name;

  // Earlier host events are dropped, so the count below covers only what the space key caused.
  fakes.host->events.clear();
  dock->notify_space_pressed();
  ASSERT_EQ(fakes.host->count("dock-quick-preview"), 1u);
  EXPECT_EQ(fakes.host->events.back().second, now[*under].id);
}

}  // namespace
