// The engine's thread with fake monitors: start and stop, monitors that end
// by themselves, settings changes, and what the windows hear.

#include <gtest/gtest.h>

#include "modules/activation/engine.h"
#include "support/activation_fakes.h"
#include "support/eventually.h"

namespace activation {
namespace {

using test_support::eventually;

// The clutch key is the only trigger. Fields not set here keep the defaults of ActivationConfig.
ActivationConfig clutch_config() {
  ActivationConfig c;
  c.enabled_triggers = {ActivationTriggerKind::ClutchKey};
  c.clutch_key = "ShiftLeft";
  c.dwell_threshold_ms = 400;
  c.drag_distance_threshold = 5.0;
  c.edge_margin_px = 120.0;
  return c;
}

// The fakes belong to the fixture, so they outlive an engine made inside a test body and can still
// be inspected after it has stopped.
struct EngineTest : testing::Test {
  test_support::FakeEnginePlatform fakes;

  ActivationEngine make() {
    return ActivationEngine(clutch_config(), fakes.platform(), std::make_shared<stash::StashManager>(), nullptr,
                            nullptr);
  }
  std::vector<std::string> heard() const { return fakes.host->heard(); }
};

TEST_F(EngineTest, StartsOnceStopsAndStartsAgainUnderANewHook) {
  // The screen starts at x = 1920 instead of 0, so an origin that was merely left at zero would
  // not pass the check below.
  fakes.screens->current = {platform::ScreenRect{1920, 0, 1280, 800}, platform::ScreenRect{1920, 0, 1280, 770}, {}};
  auto engine = make();
  EXPECT_FALSE(engine.running());
  engine.start();
  ASSERT_TRUE(engine.running());
  // The id is optional and may be read this way only while the engine runs, hence the ASSERT
  // before it.
  uint64_t first = *engine.hook_id();
  EXPECT_EQ(fakes.monitors->last_origin, (platform::ScreenPoint{1920, 0}));
  engine.start();  // running: nothing
  EXPECT_EQ(*engine.hook_id(), first);
  EXPECT_EQ(fakes.monitors->live(), std::vector<uint64_t>{first});
  engine.stop();
  EXPECT_FALSE(engine.running());
  EXPECT_EQ(fakes.monitors->removed, std::vector<uint64_t>{first});
  engine.stop();  // stopped: nothing
  // A restart must not reuse the old hook: the next id and a single live monitor show that a new
  // one was set up.
  engine.start();
  EXPECT_TRUE(engine.running());
  EXPECT_EQ(*engine.hook_id(), first + 1);
  EXPECT_EQ(fakes.monitors->live(), std::vector<uint64_t>{first + 1});
}

TEST_F(EngineTest, MonitorsThatEndLeaveTheEngineStoppedAndStartBuildsAFreshRun) {
  auto engine = make();
  engine.start();
  uint64_t first = *engine.hook_id();
  // The monitor ends without stop() being called. The engine notices on its own thread, so the
  // test polls instead of checking at once.
  fakes.monitors->die(first);
  EXPECT_TRUE(eventually([&] { return !engine.running(); }));
  engine.start();
  EXPECT_TRUE(engine.running());
  EXPECT_EQ(*engine.hook_id(), first + 1);
  // Input sent to the new hook must reach the windows, which shows that the second run works and
  // is not just reported as running.
  ASSERT_TRUE(fakes.drag(first + 1, false));
  EXPECT_TRUE(eventually([&] { return heard() == std::vector<std::string>{"dragging"}; }));
}

TEST_F(EngineTest, WindowsHearTheDragAndStopSaysNoIdle) {
  auto engine = make();
  engine.start();
  // With true the windows hear an activation, with false, as in the test above, a plain drag.
  ASSERT_TRUE(fakes.drag(*engine.hook_id(), true));
  EXPECT_TRUE(eventually([&] { return heard() == std::vector<std::string>{"activated"}; }));
  EXPECT_EQ(fakes.sentinel->armings(), std::vector<bool>{true});
  // Stops in the middle of a drag. The checks after it don't poll, so they rely on nothing being
  // sent once stop() has returned: no idle event and no disarming of the sentinel.
  engine.stop();
  EXPECT_EQ(heard(), std::vector<std::string>{"activated"});
  EXPECT_EQ(fakes.sentinel->armings(), std::vector<bool>{true});
}

TEST_F(EngineTest, SettingsChangesReachTheThreadBeforeLaterInput) {
  auto engine = make();
  engine.start();
  auto none = clutch_config();
  // Without triggers the same drag that activated before can only be heard as dragging. An
  // "activated" here would mean that the input overtook the new settings.
  none.enabled_triggers.clear();
  engine.update_config(none);
  ASSERT_TRUE(fakes.drag(*engine.hook_id(), true));
  ASSERT_TRUE(fakes.monitors->send(*engine.hook_id(), platform::InputEvent::button_release()));
  EXPECT_TRUE(eventually([&] { return heard() == std::vector<std::string>{"dragging", "idle"}; }));
  // A stopped engine keeps new settings for its next start.
  engine.stop();
  engine.update_config(clutch_config());
  engine.start();
  ASSERT_TRUE(fakes.drag(*engine.hook_id(), true));
  // The list keeps growing over both runs: dragging and idle from the first, then this one at
  // index 2. The size is tested first so that the index is valid while polling.
  EXPECT_TRUE(eventually([&] { return heard().size() == 3 && heard()[2] == "activated"; }));
}

}  // namespace
}  // namespace activation
