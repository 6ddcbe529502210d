/*
 * Checks when the dock hides by itself, with a fake clock, scheduler and panel in place of real
 * time and a real pointer. Leaving the panel arms a delay that grows with how far the user had
 * got; when it runs out, the dock hides unless the pointer is still near or work is going on, in
 * which case it waits again. A manual show, an open menu or a pending drop keeps the delay from
 * being armed. Later tests use drawn frames to check drags and grabs, during which the pointer's
 * crossings do not arrive.
 */
#include <gtest/gtest.h>

#include "modules/native_dock/input/autohide.h"
#include "modules/native_dock/input/dock_input_fixture.h"

namespace {

using namespace std::chrono_literals;
using native_dock::ShowReason;
using native_dock::render::OpenMenu;

class AutoHide : public dock_test::DockInput {
 protected:
  void SetUp() override {
    DockInput::SetUp();
    seed(2);
    // Far from the panel, so that the check for a nearby pointer does not keep the dock open
    // unless a test moves it.
    fakes.panel->pointer_at = platform::ScreenPoint{5000, 5000};
    // The first frame counts its items as just added: let that pass.
    dock->show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
    fakes.scheduler->advance(3500ms);
  }
  void show(ShowReason reason, std::optional<uint64_t> grace = std::nullopt) {
    dock->show_with_reason(reason, grace, -1, -1);
    // These 400 ms also count against a grace passed to show().
    fakes.scheduler->advance(400ms);  // the reveal settles; no timers of its own here
    lay_out(2);
  }
  // Hidden once the fade has run.
  bool hidden_after(std::chrono::milliseconds d) {
    // The first step lets a delay of up to d run out, and the second gives the fade its time. The
    // result alone does not prove the exact moment, so tests also check that the panel is still
    // visible shortly before.
    fakes.scheduler->advance(d);
    fakes.scheduler->advance(200ms);
    return !fakes.panel->is_visible();
  }
  void enter_and_leave(bool over_tile) {
    fakes.panel->events->on_enter(300, 170);
    if (over_tile) hover_tile(0);
    fakes.panel->events->on_leave();
  }
};

TEST(AutoHideRules, GraceByEngagementAndNearness) {
  using native_dock::EngagementLevel;
  using native_dock::input::exit_grace;
  EXPECT_EQ(exit_grace(EngagementLevel::Shown), 250ms);
  EXPECT_EQ(exit_grace(EngagementLevel::Entered), 400ms);
  EXPECT_EQ(exit_grace(EngagementLevel::Engaged), 700ms);
  // The panel covers x 100 to 500 and y 500 to 600. A margin of 60 makes that 40 to 560 and 440 to
  // 660, limits included: (40, 440) is near, x = 39.9 is not.
  platform::ScreenRect f{100, 500, 400, 100};
  struct Case {
    double x, y;
    bool near;
  } cases[] = {{40, 440, true}, {560, 660, true}, {39.9, 500, false}, {560.1, 500, false},
               {300, 439.9, false}, {300, 660.1, false}, {300, 650, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(native_dock::input::cursor_is_near_panel(f, {c.x, c.y}), c.near) << c.x << "," << c.y;
  }
}

TEST_F(AutoHide, ExitArmsTheGraceOfTheEngagement) {
  struct Case {
    bool entered, hovered;
    // Never entered gives 250 ms, entered 400 ms, and having hovered a tile 700 ms.
    std::chrono::milliseconds grace;
  } cases[] = {{false, false, 250ms}, {true, false, 400ms}, {true, true, 700ms}};
  for (const auto& c : cases) {
    show(ShowReason::Activation);
    ASSERT_TRUE(fakes.panel->is_visible());
    if (c.entered) {
      enter_and_leave(c.hovered);
    } else {
      fakes.panel->events->on_leave();
    }
    EXPECT_EQ(view->bookkeeping().autohide.delay, std::optional<std::chrono::nanoseconds>(c.grace));
    // One millisecond before the end the panel must still be there; the last one is spent in
    // hidden_after.
    fakes.scheduler->advance(c.grace - 1ms);
    EXPECT_TRUE(fakes.panel->is_visible());
    EXPECT_TRUE(hidden_after(1ms)) << c.grace.count();
    // Hiding puts the reason back to Manual, so each round has to show the dock again with
    // Activation.
    EXPECT_EQ(view->bookkeeping().autohide.show_reason, ShowReason::Manual);
  }
}

TEST_F(AutoHide, NothingArmsWithoutAnExitOrOnAManualShowOrWhileBusy) {
  show(ShowReason::Activation);
  EXPECT_FALSE(hidden_after(10s)) << "no exit, no grace";
  show(ShowReason::Manual);
  enter_and_leave(true);
  // The pointer entered, hovered a tile and left, yet a manual show arms nothing.
  EXPECT_FALSE(view->bookkeeping().autohide.armed_at);
  show(ShowReason::Activation);
  locked([](auto& s) { s.menu = OpenMenu::dock(); });
  fakes.panel->events->on_leave();
  EXPECT_FALSE(view->bookkeeping().autohide.armed_at) << "a menu is open";
  locked([](auto& s) { s.menu = OpenMenu::closed(); });
  set_pending(1);
  fakes.panel->events->on_leave();
  EXPECT_FALSE(view->bookkeeping().autohide.armed_at) << "a drop is being staged";
}

TEST_F(AutoHide, APointerJustOutsideKeepsRecheckingUntilItLeaves) {
  show(ShowReason::Activation);
  enter_and_leave(false);
  auto f = fakes.panel->frame();
  // 50 below the lower edge is within the margin of 60, so the delay starts again instead of
  // hiding the dock. At 61 the next check lets it go.
  fakes.panel->pointer_at = platform::ScreenPoint{f.x + 10, f.y + f.height + 50};
  fakes.scheduler->advance(400ms);
  // One timer is waiting, with the same 400 ms as the grace: the recheck replaces the old timer
  // and does not add to it.
  EXPECT_EQ(fakes.scheduler->pending_delays(), (std::vector<std::chrono::nanoseconds>{400ms}));
  EXPECT_FALSE(hidden_after(1s));
  fakes.panel->pointer_at = platform::ScreenPoint{f.x + 10, f.y + f.height + 61};
  EXPECT_TRUE(hidden_after(400ms));
}

TEST_F(AutoHide, BusyAndRecentlyBusyWaitFiveSeconds) {
  show(ShowReason::Activation);
  enter_and_leave(false);
  stash->mark_converting({"id0"});
  // The grace ends while an item is converting, so the next check is due five seconds later. The
  // 4.2 seconds spent in hidden_after below do not reach it.
  fakes.scheduler->advance(400ms);
  EXPECT_FALSE(hidden_after(4s));
  stash->unmark_converting("id0");
  view->bookkeeping_for_tests().busy_ended_at = fakes.clock->now() - 1s;  // ended just before the next check
  // The check falls within this step and finds that work ended only moments ago. It waits another
  // five seconds, which the last line lets pass.
  EXPECT_FALSE(hidden_after(1s));
  EXPECT_TRUE(hidden_after(5s));
}

TEST_F(AutoHide, HotkeyGraceHidesUnlessThePointerEnters) {
  show(ShowReason::Activation, 2500);
  EXPECT_TRUE(hidden_after(2100ms));  // 400 ms of it ran in show()
  show(ShowReason::Activation, 2500);
  fakes.panel->events->on_enter(300, 170);
  // Entering the panel cancels the hotkey's grace, so the three seconds below, longer than what
  // was left of it, change nothing.
  EXPECT_FALSE(view->bookkeeping().autohide.armed_at);
  EXPECT_FALSE(hidden_after(3s));
}

TEST_F(AutoHide, LeavingRightAfterAPeekExpansionDoesNotArm) {
  prefs->drop_zone.hide_behavior = preferences::HideBehavior::Peek;
  show(ShowReason::Manual);
  view->bookkeeping_for_tests().peek_exit_at = fakes.clock->now() - 500ms;
  // Leaving after a manual show would arm nothing anyway. With the reason set to Activation, the
  // time since the peek is what decides: 500 ms is too soon, 600 ms is enough.
  view->bookkeeping_for_tests().autohide.show_reason = ShowReason::Activation;
  fakes.panel->events->on_leave();
  EXPECT_FALSE(view->bookkeeping().autohide.armed_at);
  view->bookkeeping_for_tests().peek_exit_at = fakes.clock->now() - 600ms;
  fakes.panel->events->on_leave();
  EXPECT_TRUE(view->bookkeeping().autohide.armed_at);
}

}  // namespace

namespace {

using platform::ScreenPoint;

// With real frames: the centre of tile i as last drawn, on the screen.
class AutoHideFrames : public AutoHide {
 protected:
  void show_drawn() {
    dock->show_with_reason(ShowReason::Activation, std::nullopt, -1, -1);
    fakes.scheduler->advance(400ms);
    // Draws a frame, which fills in the tile rectangles that on_screen reads.
    fakes.panel->display();
  }
  ScreenPoint on_screen(size_t i) {
    auto r = locked([i](auto& s) { return s.tile_rects.at(i); });
    auto f = fakes.panel->frame();
    // Tile rectangles are relative to the panel, so the panel's position on the screen is added.
    return {f.x + r.x + r.w / 2, f.y + r.y + r.h / 2};
  }
  void enter_at(ScreenPoint p) {
    auto f = fakes.panel->frame();
    // Both views of the pointer must agree: the screen position, which the dock can ask for, and
    // the enter event, which uses the panel's own coordinates.
    fakes.panel->pointer_at = p;
    fakes.panel->events->on_enter(static_cast<float>(p.x - f.x), static_cast<float>(p.y - f.y));
    fakes.panel->display();
  }
  std::optional<size_t> hover() {
    return locked([](auto& s) { return s.hover; });
  }
  bool pointer_inside() {
    return locked([](auto& s) { return s.pointer.inside(); });
  }
};

// A drag of a tile takes the pointer's crossings with it: when the session
// ends, the pointer found off the panel runs the exit (hover cleared,
// auto-hide armed) whatever became of the drop; found over a tile, that
// tile is hovered and nothing is armed.
TEST_F(AutoHideFrames, TheEndOfADragOutLooksWhereThePointerIs) {
  struct Case {
    const char* what;
    bool refused, back_over_tile;
  } cases[] = {{"refused elsewhere", true, false},
               {"cancelled with Escape back over the other tile", true, true},
               {"dropped elsewhere", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show_drawn();
    auto start = on_screen(0);
    enter_at(start);
    auto f = fakes.panel->frame();
    float x = static_cast<float>(start.x - f.x), y = static_cast<float>(start.y - f.y);
    click(x, y);
    // 20 points is beyond the drag threshold, so the press becomes a drag.
    fakes.panel->events->on_motion(x + 20, y);
    ASSERT_FALSE(locked([](auto& s) { return s.drag_ids.empty(); }));
    // The pointer moves without a leave or motion event, as during a real drag session. Only
    // on_drag_end gives the dock a reason to look.
    fakes.panel->pointer_at = c.back_over_tile ? on_screen(1) : ScreenPoint{5000, 5000};
    fakes.panel->events->on_drag_end(c.refused);
    if (c.back_over_tile) {
      EXPECT_EQ(hover(), 1u);
      EXPECT_FALSE(view->bookkeeping().autohide.armed_at);
      continue;
    }
    EXPECT_EQ(hover(), std::nullopt);
    EXPECT_FALSE(pointer_inside());
    // A tile was hovered before the drag, so the longest grace applies.
    EXPECT_EQ(view->bookkeeping().autohide.delay, std::optional<std::chrono::nanoseconds>(700ms));
    EXPECT_TRUE(hidden_after(700ms));
  }
}

// Someone else's grab withholds the crossings too: the pointer is looked
// for until it is found off the panel; a grab ending over a tile hovers it.
TEST_F(AutoHideFrames, AGrabOfAnyoneElseEndsWhereThePointerIs) {
  show_drawn();
  enter_at(on_screen(0));
  fakes.panel->events->on_grab(true);
  // The pointer is looked for at intervals while the grab lasts. The first look finds it on the
  // tile and changes nothing, the second finds it gone and runs the exit.
  fakes.scheduler->advance(250ms);
  EXPECT_EQ(hover(), 0u) << "still over the tile";
  fakes.panel->pointer_at = ScreenPoint{5000, 5000};
  fakes.scheduler->advance(250ms);
  EXPECT_EQ(hover(), std::nullopt);
  EXPECT_TRUE(view->bookkeeping().autohide.armed_at);
  EXPECT_TRUE(hidden_after(700ms));

  show_drawn();
  enter_at(on_screen(0));
  fakes.panel->events->on_grab(true);
  fakes.panel->pointer_at = on_screen(1);
  // No time passes between the move and the end of the grab, so it is the end itself that looks
  // for the pointer.
  fakes.panel->events->on_grab(false);
  EXPECT_EQ(hover(), 1u);
  EXPECT_FALSE(view->bookkeeping().autohide.armed_at);
}

}  // namespace
