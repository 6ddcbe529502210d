/*
 * Drives a whole dock through its controller on fake ports and checks what reaches the panel, the
 * scheduler and the host. A test seeds the stash, spawns the dock, shows or hides it, and lets
 * fake time pass with run_for, which alternates draws and timers. Results are read from the fakes
 * or, through with_dock_state, from the dock's own state. That state belongs to the process and
 * not to the controller, so the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "modules/native_dock/controller/controller.h"
#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/controller/spawn.h"
#include "modules/native_dock/dock_fixtures.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/shared/shared.h"
#include "platform/fake/dock_ports.h"

namespace {

using namespace std::chrono_literals;
using native_dock::DockController;
using native_dock::MainDockState;
using native_dock::ShowReason;
using native_dock::animation::RevealPhase;

// The view state, read and set between the dock's calls (one thread).
native_dock::ViewState& state_of(MainDockState& s) {
  // The return type is spelled out because a deduced one would drop the reference and yield a
  // copy, and tests could not set fields through it.
  return s.view().with_state([](native_dock::ViewState& st) -> native_dock::ViewState& { return st; });
}

// A spawned dock on fake ports, with its own stash and preferences.
class Dock : public ::testing::Test {
 protected:
  void SetUp() override {
    native_dock::reset_main_dock_for_tests();
    stash = std::make_shared<stash::StashManager>();
    prefs = std::make_shared<preferences::Preferences>();
  }
  void TearDown() override { native_dock::reset_main_dock_for_tests(); }

  DockController spawn() {
    // The dock gets a function, not a snapshot: prefs is the same shared object on each call, so a
    // preference changed after spawn reaches the dock.
    return native_dock::panel::spawn(stash, [this] { return std::shared_ptr<const preferences::Preferences>(prefs); },
                                     fakes.ports());
  }
  // Names run f0.txt, f1.txt and so on; the ids that tests look up are those names with "id-" in
  // front.
  void seed(size_t n) {
    std::vector<stash::StashItem> items;
    for (size_t i = 0; i < n; ++i) items.push_back(dock_test::item("f" + std::to_string(i) + ".txt"));
    stash->hydrate_from_manifest(std::move(items), false);
  }
  // Runs the dock's frames: every redraw it asks for, and its timers.
  void run_for(std::chrono::milliseconds d) {
    // Time moves 1 ms per step with a display before each, so a redraw asked for by a timer is
    // drawn before the next timers run. The scheduler's advance must move the clock too, or this
    // loop would not end.
    auto end = fakes.clock->now() + d;
    while (fakes.clock->now() < end) {
      fakes.panel->display();
      fakes.scheduler->advance(1ms);
    }
    // Draws what the last step asked for, so checks after run_for see the final frame.
    fakes.panel->display();
  }
  template <class F>
  void on_state(F f) {
    native_dock::with_dock_state([&](MainDockState& s) { f(s); });
  }
  RevealPhase phase() {
    // Hidden is also the answer if the callback is never run.
    RevealPhase p = RevealPhase::Hidden;
    on_state([&](MainDockState& s) { p = state_of(s).anim.phase; });
    return p;
  }

  platform::fake::FakeDockPorts fakes;
  std::shared_ptr<stash::StashManager> stash;
  std::shared_ptr<preferences::Preferences> prefs;
};

TEST_F(Dock, SpawnBuildsTheHiddenPanelAndTheSentinel) {
  auto dock = spawn();
  EXPECT_TRUE(fakes.panel->exists());
  EXPECT_FALSE(fakes.panel->is_visible());
  EXPECT_EQ(fakes.sentinel->inits, 1u);
  // Off the main thread no state is made; a later show makes it.
  native_dock::reset_main_dock_for_tests();
  fakes.main->main_thread = false;
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  EXPECT_FALSE(fakes.panel->is_visible());
  fakes.main->main_thread = true;
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  EXPECT_TRUE(fakes.panel->is_visible());
}

TEST_F(Dock, AnchorRules) {
  auto dock = spawn();
  // An anchor counts only if both coordinates are finite and at least -500: -500 passes, -500.5
  // does not. So the -1, -1 that other tests pass is a real anchor and does not mean "none".
  struct Case {
    double x, y;
    std::optional<platform::ScreenPoint> want;
  } cases[] = {
      {-500, -500, platform::ScreenPoint{-500, -500}}, {-500.5, 10, std::nullopt},   {10, -501, std::nullopt},
      {-1, -1, platform::ScreenPoint{-1, -1}},         {NAN, 10, std::nullopt},      {10, INFINITY, std::nullopt},
      {300, 200, platform::ScreenPoint{300, 200}},     {-1000, -1000, std::nullopt},
  };
  for (const auto& c : cases) {
    dock.show_with_reason(ShowReason::Activation, std::nullopt, c.x, c.y);
    EXPECT_EQ(dock.shared()->anchor_copy(), c.want) << c.x << ", " << c.y;
  }
}

TEST_F(Dock, ShowRevealsThenSettlesWithNoTimerLeft) {
  seed(5);
  auto dock = spawn();
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  EXPECT_TRUE(fakes.panel->is_visible());
  EXPECT_EQ(fakes.panel->alpha, 1.0);
  EXPECT_EQ(phase(), RevealPhase::Revealing);
  run_for(2000ms);
  EXPECT_EQ(phase(), RevealPhase::Shown);
  // The frame is centred on a 1280 wide screen, 430 + 420 / 2 = 640, and its far vertical edge is
  // at 610 + 178 = 788.
  EXPECT_EQ(fakes.panel->frame(), (platform::ScreenRect{430, 610, 420, 178}));
  EXPECT_EQ(fakes.scheduler->pending(), 0u) << "nothing moves: no tick";
  size_t draws = fakes.panel->draws;
  run_for(1000ms);
  // run_for calls display a thousand times here, so an equal count shows that a display with no
  // redraw asked for draws nothing.
  EXPECT_EQ(fakes.panel->draws, draws);
  // The first show magnified nothing: the pointer starts outside.
  on_state([](MainDockState& s) {
    for (const auto& r : state_of(s).tile_rects) EXPECT_EQ(r.w, 52.0f);
  });
}

TEST_F(Dock, AShowIsFramedOnceWhileItsTilesGrowIn) {
  seed(5);
  auto dock = spawn();
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  // Taken after the show, so the show's own framing is not counted and any later move would be.
  const size_t moves = fakes.panel->set_frame_calls;
  EXPECT_EQ(fakes.panel->frame(), (platform::ScreenRect{430, 610, 420, 178})) << "the settled frame at once";
  fakes.panel->display();
  EXPECT_EQ(fakes.panel->last_width, 420u) << "the growing tiles are drawn in the whole canvas";
  EXPECT_EQ(fakes.panel->last_height, 178u);
  run_for(2000ms);
  EXPECT_EQ(fakes.panel->set_frame_calls, moves);
  EXPECT_EQ(fakes.panel->frame(), (platform::ScreenRect{430, 610, 420, 178}));
  // The magnification around a pointer is no part of that frame: the
  // panel follows the tiles as they grow under it.
  fakes.panel->events->on_enter(80, 110);
  fakes.panel->display();
  run_for(100ms);
  const double grown = fakes.panel->frame().width;
  EXPECT_GT(grown, 420.0);
  run_for(2000ms);
  // Two widenings in a row show that the frame follows the growth in steps; a single jump to the
  // final width would pass the first check but fail this one.
  EXPECT_GT(fakes.panel->frame().width, grown) << "still growing after the first frames";
  EXPECT_EQ(fakes.panel->last_width, static_cast<uint32_t>(fakes.panel->frame().width));
}

TEST_F(Dock, TicksKeepAFixedPeriodWhateverTheDrawTakes) {
  seed(5);
  auto dock = spawn();
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  fakes.panel->display();
  EXPECT_EQ(fakes.scheduler->pending_delays(), (std::vector<std::chrono::nanoseconds>{33ms}));
  fakes.scheduler->advance(33ms);  // the tick renders and asks for a draw
  // Moving the clock without the scheduler stands for a slow draw: time passes but no timer runs.
  fakes.clock->advance(10ms);      // which comes 10 ms later
  fakes.panel->display();
  // The next tick is timed from the last tick, not from the draw: 33 - 10 = 23. Counting from the
  // draw would stretch every period by the drawing delay.
  EXPECT_EQ(fakes.scheduler->pending_delays(), (std::vector<std::chrono::nanoseconds>{23ms}));
  // A draw later than a whole period runs the next tick at once...
  fakes.scheduler->advance(23ms);
  fakes.clock->advance(40ms);
  fakes.panel->display();
  // 33 - 40 is negative, so the delay is held at zero.
  EXPECT_EQ(fakes.scheduler->pending_delays(), (std::vector<std::chrono::nanoseconds>{0ms}));
  // ...and once the frames stop, the next run starts a period from its draw.
  run_for(2000ms);
  ASSERT_EQ(fakes.scheduler->pending(), 0u);
  // After 5 s of rest a period still counted from the old tick would be long overdue and give 0
  // ms. The pulse set below is there to give the dock something to animate again.
  fakes.clock->advance(5s);
  on_state([this](MainDockState& s) {
    state_of(s).anim.show_pulse_at = fakes.clock->now();
    s.view().resync_and_redraw();
  });
  fakes.panel->display();
  EXPECT_EQ(fakes.scheduler->pending_delays(), (std::vector<std::chrono::nanoseconds>{33ms}));
}

TEST_F(Dock, ALargeStashKeepsRecordsOnlyForTheDrawnTiles) {
  seed(300);
  auto dock = spawn();
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  run_for(2000ms);
  size_t drawn = 0;
  // Besides returning the record count, this refreshes drawn, so each comparison uses the tile
  // count of the same moment.
  auto records = [&] {
    size_t n = 0;
    on_state([&](MainDockState& s) {
      drawn = state_of(s).tile_rects.size();
      n = state_of(s).anim.items.size();
    });
    return n;
  };
  EXPECT_EQ(records(), drawn);
  EXPECT_GT(drawn, 0u);
  EXPECT_LT(drawn, 300u);
  // An item off the bar goes without an exit; one added off it is still
  // a recent add for the auto-hide.
  stash->remove_item("id-f250.txt");
  stash->push_item(dock_test::item("late.txt"));
  dock.post_render();
  run_for(100ms);
  EXPECT_EQ(records(), drawn);
  on_state([this](MainDockState& s) {
    const auto& anim = state_of(s).anim;
    EXPECT_FALSE(anim.items.contains("id-f250.txt"));
    EXPECT_FALSE(anim.items.contains("id-late.txt"));
    EXPECT_TRUE(anim.has_recently_added(fakes.clock->now()));
    EXPECT_FALSE(anim.listed.contains("id-f250.txt"));
  });
  // Removing a drawn item exits its tile and draws the next one, settled.
  stash->remove_item("id-f0.txt");
  // Checked right after this one render, with no time run, because an exiting record is dropped
  // once its exit is over.
  dock.post_render();
  on_state([&](MainDockState& s) {
    const auto& anim = state_of(s).anim;
    ASSERT_TRUE(anim.items.contains("id-f0.txt"));
    EXPECT_TRUE(anim.items.at("id-f0.txt").exiting);
    // drawn still holds the count from before the removal. If 10 tiles were drawn, they were f0 to
    // f9, and f10 is the one that moves in.
    auto next = "id-f" + std::to_string(drawn) + ".txt";
    ASSERT_TRUE(anim.items.contains(next));
    // It was already listed while off the bar, so it is no new arrival and does not grow in.
    EXPECT_EQ(anim.items.at(next).appear, 1.0f);
  });
}

TEST_F(Dock, HideFadesThenOrdersOut) {
  // Stopping 80 ms into the 160 ms reveal leaves it at 0.5. In both rows the panel goes out 20 ms
  // after the fade named in the label, and the wait does not halve with the progress: 120 ms
  // against 150.
  struct Case {
    const char* what;
    std::chrono::milliseconds shown_for;  // after the show, before the hide
    std::chrono::milliseconds order_out;  // after the hide
  } cases[] = {
      {"from 1.0: fade 130 ms, out at 150", 1000ms, 150ms},
      {"from 0.5: fade 100 ms, out at 120", 80ms, 120ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The state from the previous row must go before its fakes are replaced, so that the new dock
    // is built on the new ports.
    native_dock::reset_main_dock_for_tests();
    fakes = {};
    seed(2);
    auto dock = spawn();
    dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
    run_for(c.shown_for);
    dock.post_hide();
    EXPECT_EQ(phase(), RevealPhase::Hiding);
    // Stops one millisecond short, so the pair of checks pins the order-out to the exact
    // millisecond.
    run_for(c.order_out - 1ms);
    EXPECT_TRUE(fakes.panel->is_visible());
    run_for(1ms);
    EXPECT_FALSE(fakes.panel->is_visible());
    EXPECT_EQ(phase(), RevealPhase::Hidden);
    run_for(500ms);
    EXPECT_EQ(fakes.scheduler->pending(), 0u);
  }
}

TEST_F(Dock, ShowDuringAFadeReversesFromWhereItIs) {
  seed(2);
  auto dock = spawn();
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  run_for(1000ms);
  dock.post_hide();
  run_for(78ms);  // 1 - 78/130 = 0.4
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  on_state([this](MainDockState& s) {
    EXPECT_EQ(state_of(s).anim.phase, RevealPhase::Revealing);
    EXPECT_NEAR(state_of(s).anim.reveal_from, 0.4f, 1e-5f);
    (void)this;
  });
  // The order-out was due 150 ms after the hide, so it falls 72 ms into this run. The reveal from
  // 0.4 needs 96 ms, so it is still under way then and must not be cut off.
  run_for(200ms);  // the fade's order-out comes and leaves the panel in
  EXPECT_TRUE(fakes.panel->is_visible());
  EXPECT_EQ(phase(), RevealPhase::Shown);
}

TEST_F(Dock, HideWhileHiddenAndReducedMotionAreImmediate) {
  auto dock = spawn();
  dock.post_hide();
  // A hide of a hidden dock still orders the panel out, but directly: no fade and no timer.
  EXPECT_EQ(fakes.panel->order_out_calls, 1u);
  EXPECT_EQ(fakes.scheduler->pending(), 0u);
  prefs->general.reduced_motion = true;
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  EXPECT_EQ(phase(), RevealPhase::Shown);
  dock.post_hide();
  EXPECT_FALSE(fakes.panel->is_visible());
  EXPECT_EQ(phase(), RevealPhase::Hidden);
}

TEST_F(Dock, PeekBehaviourFoldsToThePill) {
  seed(3);
  prefs->drop_zone.hide_behavior = preferences::HideBehavior::Peek;
  auto dock = spawn();
  // A show passes through the pill and arrives shown at once.
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  EXPECT_EQ(phase(), RevealPhase::Shown);
  on_state([](MainDockState& s) { EXPECT_TRUE(s.view().bookkeeping().peek_exit_at); });
  run_for(1000ms);
  dock.post_hide();
  run_for(100ms);
  EXPECT_TRUE(fakes.panel->is_visible());
  // The pill keeps the place of the full dock: 564 + 152 / 2 = 640 is the same centre, and 730 +
  // 58 = 788 the same edge.
  EXPECT_EQ(fakes.panel->frame(), (platform::ScreenRect{564, 730, 152, 58}));
  EXPECT_EQ(fakes.panel->last_width, 152u);
  on_state([](MainDockState& s) { EXPECT_EQ(state_of(s).bar_rect.h, 34.0f); });
  // Switching to auto-hide while peeked orders out at once, phase kept.
  prefs->drop_zone.hide_behavior = preferences::HideBehavior::AutoHide;
  dock.post_refresh_theme();
  EXPECT_FALSE(fakes.panel->is_visible());
  // The phase tells how far the reveal got, not whether the panel is on screen. After this path
  // the two differ, so neither can stand in for the other.
  EXPECT_EQ(phase(), RevealPhase::Shown);
}

TEST_F(Dock, SpacePreviewsTheHoveredTileOnly) {
  seed(3);
  auto dock = spawn();
  dock.notify_space_pressed();  // hidden
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  dock.notify_space_pressed();  // no hovered tile
  // With three tiles the valid indexes are 0 to 2. A hover index can outlive its tile, so it has
  // to be checked against the list before use.
  on_state([](MainDockState& s) { state_of(s).hover = 7; });
  dock.notify_space_pressed();  // stale index
  EXPECT_TRUE(fakes.host->events.empty());
  on_state([](MainDockState& s) { state_of(s).hover = 1; });
  dock.notify_space_pressed();
  ASSERT_EQ(fakes.host->events.size(), 1u);
  EXPECT_EQ(fakes.host->events[0].first, "dock-quick-preview");
  EXPECT_EQ(fakes.host->events[0].second, "id-f1.txt");
}

TEST_F(Dock, AutoHideDelayArmsAndSchedulesTheCheck) {
  auto dock = spawn();
  dock.show_with_reason(ShowReason::Activation, 2500, 100, 100);
  on_state([](MainDockState& s) {
    EXPECT_TRUE(s.view().bookkeeping().autohide.armed_at);
    EXPECT_EQ(s.view().bookkeeping().autohide.delay, std::chrono::nanoseconds(2500ms));
    EXPECT_EQ(s.view().bookkeeping().autohide.show_reason, ShowReason::Activation);
  });
  auto delays = fakes.scheduler->pending_delays();
  // Searched for and not compared as a whole list, since the frame tick may be pending as well.
  EXPECT_NE(std::find(delays.begin(), delays.end(), std::chrono::nanoseconds(2500ms)), delays.end());
  // A show without a delay disarms the timer of the earlier one; otherwise a dock opened by hand
  // would close on the old delay.
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  on_state([](MainDockState& s) { EXPECT_FALSE(s.view().bookkeeping().autohide.armed_at); });
}

TEST_F(Dock, PendingAddsKeepFramesComingAndMarkTheirEnd) {
  seed(1);
  auto dock = spawn();
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  run_for(2000ms);
  dock.shared()->pending_adds->store(2);
  EXPECT_EQ(dock.pending_adds(), 2u);
  // The dock has settled and no tick is running, so storing the count wakes nothing by itself.
  // This render lets the dock see it and start ticking.
  dock.post_render();
  run_for(1000ms);
  EXPECT_EQ(fakes.scheduler->pending(), 1u) << "ticks continue while adds are pending";
  dock.shared()->pending_adds->store(0);
  // Again needed after the store: the render sees the count at zero, and the ticks can then run
  // out.
  dock.post_render();
  run_for(2000ms);
  on_state([](MainDockState& s) { EXPECT_TRUE(s.view().bookkeeping().busy_ended_at); });
  EXPECT_EQ(fakes.scheduler->pending(), 0u);
}

TEST_F(Dock, RenderMovesThePanelOnlyBeyondHalfAPoint) {
  seed(2);
  auto dock = spawn();
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  run_for(2000ms);
  auto settled = fakes.panel->frame();
  size_t moves = fakes.panel->set_frame_calls;
  // Shifts all four coordinates by the same amount, so 0.5 sits exactly on the limit in each, and
  // 0.75 lies beyond it.
  auto nudged = [&settled](double d) {
    return platform::ScreenRect{settled.x + d, settled.y - d, settled.width + d, settled.height - d};
  };
  // place does not add to set_frame_calls, so the count holds only the dock's own moves.
  fakes.panel->place(nudged(0.5));
  dock.post_render();
  EXPECT_EQ(fakes.panel->set_frame_calls, moves) << "0.5 off in every coordinate: only a redraw";
  EXPECT_TRUE(fakes.panel->needs_display);
  fakes.panel->place(nudged(0.75));
  dock.post_render();
  EXPECT_EQ(fakes.panel->set_frame_calls, moves + 1);
  EXPECT_EQ(fakes.panel->frame(), settled);
}

TEST_F(Dock, ResyncToleratesTwoPointsWhileAnimating) {
  seed(2);
  auto dock = spawn();
  dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
  run_for(2000ms);
  auto settled = fakes.panel->frame();
  // 1.5 lies between the two limits: too far off at rest, where 0.5 is allowed, but within the 2
  // points allowed during an animation.
  auto off = platform::ScreenRect{settled.x + 1.5, settled.y, settled.width, settled.height};
  size_t moves = fakes.panel->set_frame_calls;
  fakes.panel->place(off);
  on_state([](MainDockState& s) { s.view().resync_and_redraw(); });
  EXPECT_EQ(fakes.panel->set_frame_calls, moves + 1) << "nothing animates: 0.5 points";
  EXPECT_EQ(fakes.panel->frame(), settled);
  fakes.panel->place(off);
  on_state([this](MainDockState& s) {
    state_of(s).anim.show_pulse_at = fakes.clock->now();  // the pulse animates
    s.view().resync_and_redraw();
    EXPECT_TRUE(s.view().bookkeeping().last_redraw_at);
  });
  // Moving the panel for small differences is skipped during an animation, but the redraw is still
  // asked for.
  EXPECT_EQ(fakes.panel->set_frame_calls, moves + 1) << "while animating: 2 points";
  EXPECT_TRUE(fakes.panel->needs_display);
}

TEST_F(Dock, AccentQueryAnswersOnTheMainThread) {
  auto dock = spawn();
  uint32_t got = 0;
  dock.post_accent_query([&](uint32_t c) { got = c; });
  EXPECT_EQ(got, 0xFF840Au);
  fakes.panel->accent = platform::AccentColour{1, 2, 3};
  dock.post_accent_query([&](uint32_t c) { got = c; });
  // The first component goes into the lowest byte: 1, 2, 3 becomes 0x030201. By the same packing
  // the fake's initial accent is 0x0A, 0x84, 0xFF.
  EXPECT_EQ(got, 0x030201u);
}

TEST_F(Dock, NestedDockStateAccessIsABug) {
  auto dock = spawn();
  // A nested call would hand out a second mutable reference to the same state, so it ends the
  // process. EXPECT_DEATH runs the statement in a child process, which keeps the test itself
  // alive.
  EXPECT_DEATH(native_dock::with_dock_state([](MainDockState&) { native_dock::with_dock_state([](MainDockState&) {}); }),
               "reached again from inside");
}

}  // namespace

namespace {

// What the activation engine reads: the dock is up from a show until any
// hide, whichever way the dock went (its auto-hide, the menu's Hide and the
// tray, a collapse to the pill).
TEST_F(Dock, TheShownFlagFollowsEveryKindOfHide) {
  seed(1);
  struct Case {
    const char* what;
    preferences::HideBehavior behaviour;
    std::function<void(DockController&)> hide;
  } cases[] = {
      {"the Hide row or the tray", preferences::HideBehavior::AutoHide, [](DockController& d) { d.post_hide(); }},
      {"auto-hide", preferences::HideBehavior::AutoHide,
       [this](DockController& d) {
         // This row calls no hide: it shows the dock again with a 100 ms delay, puts the pointer
         // far from the panel and lets time pass.
         d.show_with_reason(ShowReason::Activation, 100, -1, -1);
         fakes.panel->pointer_at = platform::ScreenPoint{5000, 5000};
         run_for(5000ms);
       }},
      {"collapsed to the pill", preferences::HideBehavior::Peek, [](DockController& d) { d.post_hide(); }},
  };
  // One dock serves all the rows, so each row also checks that the flag recovers from the hide
  // before it.
  auto dock = spawn();
  EXPECT_FALSE(dock.is_shown());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prefs->drop_zone.hide_behavior = c.behaviour;
    dock.show_with_reason(ShowReason::Activation, std::nullopt, -1, -1);
    EXPECT_TRUE(dock.is_shown());
    // Longer than the 3 s for which an added item counts as recent, which the auto-hide takes into
    // account.
    run_for(3500ms);
    c.hide(dock);
    run_for(300ms);
    // In the Peek row the panel is still on screen as the pill, so this flag cannot be derived
    // from the panel's visibility.
    EXPECT_FALSE(dock.is_shown());
    dock.show_with_reason(ShowReason::Manual, std::nullopt, -1, -1);
    EXPECT_TRUE(dock.is_shown());
  }
}

// A manual show with no anchor (the tray's "Show Dock", show_drop_zone)
// comes up at the pointer in cursor mode, as an activation show would,
// and stays on the monitor.
TEST_F(Dock, AManualShowWithoutAnAnchorComesUpAtThePointer) {
  seed(3);
  prefs->drop_zone.position_mode = preferences::DropZonePosition::Cursor;
  auto dock = spawn();
  enum class Lands { Centred, AtTheRight, AtTheLeft };
  struct Case {
    platform::ScreenPoint pointer;
    Lands lands;
  } cases[] = {{{900, 300}, Lands::Centred}, {{1270, 790}, Lands::AtTheRight}, {{3, 5}, Lands::AtTheLeft}};
  // The screen is 1280 by 800. At x = 900 the panel fits centred on the pointer; at 1270 half its
  // width would pass 1280, so it is pushed back to that edge; at 3 it would start below 0, so it
  // starts at 0.
  for (const auto& c : cases) {
    fakes.panel->pointer_at = c.pointer;
    // kNoAnchor is passed because -1, -1 would be taken as a position. The dock is not hidden
    // between rows, so a show of a visible dock must move it as well.
    dock.show_with_reason(ShowReason::Manual, std::nullopt, native_dock::kNoAnchor, native_dock::kNoAnchor);
    auto f = fakes.panel->frame();
    SCOPED_TRACE(testing::Message() << c.pointer.x << ", " << c.pointer.y << ": " << f.x << ", " << f.y);
    switch (c.lands) {
      case Lands::Centred: EXPECT_EQ(f.x + f.width / 2, c.pointer.x); break;
      case Lands::AtTheRight: EXPECT_EQ(f.x + f.width, 1280); break;
      case Lands::AtTheLeft: EXPECT_EQ(f.x, 0); break;
    }
    EXPECT_GE(f.y, 0);
    EXPECT_LE(f.y + f.height, 800);
    // The stored anchor is the pointer itself, not the place the panel was pushed to.
    EXPECT_EQ(dock.shared()->anchor_copy(), c.pointer);
  }
}

}  // namespace
