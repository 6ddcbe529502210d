#include <gtest/gtest.h>

#include "modules/native_dock/input/dock_input_fixture.h"

namespace {

using namespace std::chrono_literals;
using native_dock::EngagementLevel;
using native_dock::render::OpenMenu;

class Hover : public dock_test::DockInput {
 protected:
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
  void wait(std::chrono::milliseconds d) { fakes.scheduler->advance(d); }
};

TEST_F(Hover, TooltipDueThroughTheTimerAfterTheDelay) {
  hover_tile(0);
  EXPECT_EQ(hover(), 0u);
  EXPECT_FALSE(shown());
  EXPECT_EQ(fakes.scheduler->pending_delays(), (std::vector<std::chrono::nanoseconds>{300ms}));
  wait(299ms);
  EXPECT_FALSE(shown());
  wait(1ms);
  EXPECT_TRUE(shown());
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
  EXPECT_EQ(fakes.scheduler->pending(), 1u) << "no second reveal for B";
  wait(200ms);  // A's reveal fires 200 ms into B's hover
  EXPECT_FALSE(shown());
  wait(150ms);
  EXPECT_FALSE(shown()) << "nothing else is scheduled";
  fakes.panel->events->on_motion(tile_x(1) + 1, 138);
  EXPECT_TRUE(shown());
}

TEST_F(Hover, AVisibleTooltipMovesToTheNextTileAtOnce) {
  hover_tile(0);
  wait(300ms);
  locked([](auto& s) { s.anim.tooltip_alpha = 0.05f; });
  hover_tile(1);
  EXPECT_TRUE(shown());
  locked([](auto& s) { s.anim.tooltip_alpha = 0.04f; });
  hover_tile(2);
  EXPECT_FALSE(shown());
}

TEST_F(Hover, BarBackgroundKeepsTheHoverMenuRowsAndOverflowClearIt) {
  hover_tile(1);
  fakes.panel->events->on_motion(300, 170);
  EXPECT_EQ(hover(), 1u);
  locked([](auto& s) { s.search_rect = native_dock::HitRect{260, 100, 52, 80}; });
  fakes.panel->events->on_motion(280, 170);
  EXPECT_FALSE(hover());
  EXPECT_TRUE(locked([](auto& s) { return s.search_hover; }));
  hover_tile(1);
  lay_out(3, 2);
  locked([](auto& s) { s.menu = OpenMenu::dock(); });
  fakes.panel->events->on_motion(100, row_y(1));
  EXPECT_FALSE(hover());
  EXPECT_EQ(locked([](auto& s) { return s.menu_hover; }), 1u);
}

TEST_F(Hover, EnteringAndEngaging) {
  fakes.panel->events->on_enter(300, 170);
  EXPECT_EQ(view->engagement, EngagementLevel::Entered);
  fakes.panel->events->on_motion(310, 170);
  EXPECT_EQ(view->engagement, EngagementLevel::Entered) << "the bar's background does not engage";
  hover_tile(0);
  EXPECT_EQ(view->engagement, EngagementLevel::Engaged);
}

TEST_F(Hover, AMoveOnThePeekPillShowsTheDockAtThePointer) {
  prefs->drop_zone.hide_behavior = preferences::HideBehavior::Peek;
  locked([](auto& s) { s.peeked = true; });
  fakes.panel->place({100, 500, 400, 220});
  fakes.panel->events->on_motion(30, 40);
  EXPECT_EQ(view->shared->anchor_copy(), (platform::ScreenPoint{130, 540}));
  EXPECT_TRUE(fakes.panel->is_visible());
  EXPECT_FALSE(locked([](auto& s) { return s.peeked; }));
  EXPECT_EQ(view->show_reason, native_dock::ShowReason::Activation);
  EXPECT_TRUE(view->peek_exit_at.has_value());
}

// The dock never has the keyboard: a key pressed elsewhere reaches it only
// as a change of the modifiers held.
TEST_F(Hover, TheQuickLookModifierPressedOverARestingTileGrowsTheTooltip) {
  dock->show_with_reason(native_dock::ShowReason::Manual, std::nullopt, -1, -1);
  wait(3500ms);
  lay_out(3);
  hover_tile(0);
  wait(1000ms);  // shown and faded in; nothing moves any more
  ASSERT_TRUE(shown());
  ASSERT_FLOAT_EQ(locked([](auto& s) { return s.anim.top_area_target; }), 34.0f);
  auto rested = view->last_redraw_at;
  fakes.clock->advance(50ms);
  fakes.panel->held.option = true;
  fakes.panel->events->on_modifiers_changed();
  EXPECT_NE(view->last_redraw_at, rested);
  EXPECT_FLOAT_EQ(locked([](auto& s) { return s.anim.top_area_target; }), 168.0f) << "preview mode";
  for (int frame = 0; frame < 60; ++frame) {
    fakes.panel->display();
    wait(33ms);
  }
  EXPECT_FLOAT_EQ(locked([](auto& s) { return s.anim.top_area_height; }), 168.0f) << "the frames ran on";

  // No tile hovered and no tooltip left: a modifier changes nothing.
  fakes.panel->events->on_leave();
  locked([](auto& s) { s.anim.tooltip_alpha = 0.0f; });
  rested = view->last_redraw_at;
  fakes.clock->advance(50ms);
  fakes.panel->held.option = false;
  fakes.panel->events->on_modifiers_changed();
  EXPECT_EQ(view->last_redraw_at, rested);
}

TEST_F(Hover, MovesRedrawAtMostEvery16MsUnlessTheHoverChanges) {
  hover_tile(0);
  auto redrawn = view->last_redraw_at;
  fakes.clock->advance(10ms);
  fakes.panel->events->on_motion(tile_x(0) + 2, 138);
  EXPECT_EQ(view->last_redraw_at, redrawn);
  fakes.clock->advance(6ms);
  fakes.panel->events->on_motion(tile_x(0) + 3, 138);
  EXPECT_NE(view->last_redraw_at, redrawn);
  redrawn = view->last_redraw_at;
  fakes.clock->advance(1ms);
  hover_tile(1);
  EXPECT_NE(view->last_redraw_at, redrawn);
}

}  // namespace
