// start_activation, stop_activation, the settings hand-over and the menu's
// pause, on fake monitors.

#include <gtest/gtest.h>

#include "commands/activation.h"
#include "state/app_state.h"
#include "support/activation_fakes.h"
#include "support/eventually.h"
#include "support/temp_home.h"

namespace {

using test_support::eventually;

class ActivationCommands : public test_support::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    state = state::AppState::load(dir() / "data");
  }
  void TearDown() override {
    // Stops whatever engine a test left in the slot while the state, the fakes and the temporary
    // home still exist. An empty slot is fine here, as the first test shows.
    commands::stop_activation(*state);
    TempHome::TearDown();
  }
  // Tests keep the returned pointer to compare identity later and to question an engine that has
  // already left the slot.
  std::shared_ptr<activation::ActivationEngine> engine() const { return state->activation.load(); }

  std::shared_ptr<state::AppState> state;
  test_support::FakeEnginePlatform fakes;
};

TEST_F(ActivationCommands, StartOnceStopEmptiesTheSlotStartBuildsAnew) {
  commands::stop_activation(*state);  // empty: nothing
  commands::start_activation(*state, fakes.platform());
  auto first = engine();
  ASSERT_TRUE(first && first->running());
  commands::start_activation(*state, fakes.platform());
  // A second start while the engine runs must keep the same object and open no second monitor.
  EXPECT_EQ(engine(), first);
  EXPECT_EQ(fakes.monitors->live().size(), 1u);
  commands::stop_activation(*state);
  EXPECT_EQ(engine(), nullptr);
  EXPECT_FALSE(first->running());
  EXPECT_TRUE(fakes.monitors->live().empty());
  commands::start_activation(*state, fakes.platform());
  ASSERT_TRUE(engine());
  EXPECT_NE(engine(), first);
  EXPECT_TRUE(engine()->running());
}

TEST_F(ActivationCommands, AnEngineWhoseMonitorsEndedIsNotRunningAndIsReplaced) {
  commands::start_activation(*state, fakes.platform());
  auto dead = engine();
  // The monitor ends but the slot stays filled, so the start below has to go by running() and not
  // by whether an engine is present.
  fakes.monitors->die(*dead->hook_id());
  // Polled, because the engine need not have noticed the end by the time die returns.
  ASSERT_TRUE(eventually([&] { return !dead->running(); }));
  commands::start_activation(*state, fakes.platform());
  ASSERT_NE(engine(), dead);
  EXPECT_TRUE(engine()->running());
  // An event sent through the new hook and heard by the host shows that the replacement is wired
  // up, not merely marked as running.
  ASSERT_TRUE(fakes.drag(*engine()->hook_id(), true));
  EXPECT_TRUE(eventually([&] { return fakes.host->heard() == std::vector<std::string>{"activated"}; }));
}

TEST_F(ActivationCommands, PauseStopsAndResumesTheSameEngine) {
  commands::toggle_activation_pause(*state);  // empty slot: nothing
  EXPECT_EQ(engine(), nullptr);
  commands::start_activation(*state, fakes.platform());
  auto e = engine();
  // The fake hands out hook ids in sequence. The first resume therefore gives hook + 1 and the
  // restart after the monitors died gives hook + 2, which proves that each opened exactly one new
  // monitor.
  uint64_t hook = *e->hook_id();
  commands::toggle_activation_pause(*state);
  EXPECT_EQ(engine(), e);
  EXPECT_FALSE(e->running());
  commands::toggle_activation_pause(*state);
  EXPECT_EQ(engine(), e);
  EXPECT_TRUE(e->running());
  EXPECT_EQ(*e->hook_id(), hook + 1);
  // Monitors gone: the engine is stopped, so the menu starts it afresh.
  fakes.monitors->die(hook + 1);
  ASSERT_TRUE(eventually([&] { return !e->running(); }));
  commands::toggle_activation_pause(*state);
  EXPECT_TRUE(e->running());
  EXPECT_EQ(*e->hook_id(), hook + 2);
}

TEST_F(ActivationCommands, NewSettingsReachAPresentEngine) {
  commands::start_activation(*state, fakes.platform());
  auto before = *state->prefs->snapshot();
  auto after = before;
  // With no trigger enabled, a drag is heard as "dragging" and its release as "idle". Under the
  // loaded settings the same drag gives "activated" in the test above, so the outcome tells which
  // settings the engine is using.
  after.activation.enabled_triggers.clear();
  state->prefs->replace(std::make_shared<const preferences::Preferences>(after));
  commands::reconfigure_activation(*state, before, after);
  uint64_t hook = *engine()->hook_id();
  ASSERT_TRUE(fakes.drag(hook, true));
  ASSERT_TRUE(fakes.monitors->send(hook, platform::InputEvent::button_release()));
  EXPECT_TRUE(eventually([&] { return fakes.host->heard() == std::vector<std::string>{"dragging", "idle"}; }));
  // Without an engine nothing happens; the next start reads the stored settings.
  commands::stop_activation(*state);
  commands::reconfigure_activation(*state, after, before);
  EXPECT_EQ(engine(), nullptr);
}

}  // namespace
