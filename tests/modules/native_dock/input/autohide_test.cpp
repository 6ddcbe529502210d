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
    fakes.panel->pointer_at = platform::ScreenPoint{5000, 5000};
    // The first frame counts its items as just added: let that pass.
    dock->show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
    fakes.scheduler->advance(3500ms);
  }
  void show(ShowReason reason, std::optional<uint64_t> grace = std::nullopt) {
    dock->show_with_reason(reason, grace, -1, -1);
    fakes.scheduler->advance(400ms);  // the reveal settles; no timers of its own here
    lay_out(2);
  }
  // Hidden once the fade has run.
  bool hidden_after(std::chrono::milliseconds d) {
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
    EXPECT_EQ(view->autohide_delay, std::optional<std::chrono::nanoseconds>(c.grace));
    fakes.scheduler->advance(c.grace - 1ms);
    EXPECT_TRUE(fakes.panel->is_visible());
    EXPECT_TRUE(hidden_after(1ms)) << c.grace.count();
    EXPECT_EQ(view->show_reason, ShowReason::Manual);
  }
}

TEST_F(AutoHide, NothingArmsWithoutAnExitOrOnAManualShowOrWhileBusy) {
  show(ShowReason::Activation);
  EXPECT_FALSE(hidden_after(10s)) << "no exit, no grace";
  show(ShowReason::Manual);
  enter_and_leave(true);
  EXPECT_FALSE(view->autohide_armed_at);
  show(ShowReason::Activation);
  locked([](auto& s) { s.menu = OpenMenu::dock(); });
  fakes.panel->events->on_leave();
  EXPECT_FALSE(view->autohide_armed_at) << "a menu is open";
  locked([](auto& s) { s.menu = OpenMenu::closed(); });
  set_pending(1);
  fakes.panel->events->on_leave();
  EXPECT_FALSE(view->autohide_armed_at) << "a drop is being staged";
}

TEST_F(AutoHide, APointerJustOutsideKeepsRecheckingUntilItLeaves) {
  show(ShowReason::Activation);
  enter_and_leave(false);
  auto f = fakes.panel->frame();
  fakes.panel->pointer_at = platform::ScreenPoint{f.x + 10, f.y + f.height + 50};
  fakes.scheduler->advance(400ms);
  EXPECT_EQ(fakes.scheduler->pending_delays(), (std::vector<std::chrono::nanoseconds>{400ms}));
  EXPECT_FALSE(hidden_after(1s));
  fakes.panel->pointer_at = platform::ScreenPoint{f.x + 10, f.y + f.height + 61};
  EXPECT_TRUE(hidden_after(400ms));
}

TEST_F(AutoHide, BusyAndRecentlyBusyWaitFiveSeconds) {
  show(ShowReason::Activation);
  enter_and_leave(false);
  stash->mark_converting({"id0"});
  fakes.scheduler->advance(400ms);
  EXPECT_FALSE(hidden_after(4s));
  stash->unmark_converting("id0");
  view->busy_ended_at = fakes.clock->now() - 1s;  // ended just before the next check
  EXPECT_FALSE(hidden_after(1s));
  EXPECT_TRUE(hidden_after(5s));
}

TEST_F(AutoHide, HotkeyGraceHidesUnlessThePointerEnters) {
  show(ShowReason::Activation, 2500);
  EXPECT_TRUE(hidden_after(2100ms));  // 400 ms of it ran in show()
  show(ShowReason::Activation, 2500);
  fakes.panel->events->on_enter(300, 170);
  EXPECT_FALSE(view->autohide_armed_at);
  EXPECT_FALSE(hidden_after(3s));
}

TEST_F(AutoHide, LeavingRightAfterAPeekExpansionDoesNotArm) {
  prefs->drop_zone.hide_behavior = preferences::HideBehavior::Peek;
  show(ShowReason::Manual);
  view->peek_exit_at = fakes.clock->now() - 500ms;
  view->show_reason = ShowReason::Activation;
  fakes.panel->events->on_leave();
  EXPECT_FALSE(view->autohide_armed_at);
  view->peek_exit_at = fakes.clock->now() - 600ms;
  fakes.panel->events->on_leave();
  EXPECT_TRUE(view->autohide_armed_at);
}

}  // namespace
