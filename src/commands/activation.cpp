/*
 * Manages the life of the one engine in state.activation: it is built from a preferences snapshot,
 * started, stopped, reconfigured or dropped. Each function locks the slot's mutex before it looks
 * at the engine, so a check and the action that follows it can't interleave with another of these
 * calls.
 */
#include "commands/activation.h"

#include "state/app_state.h"

namespace commands {

void start_activation(state::AppState& state, const activation::EnginePlatform& platform) {
  std::lock_guard lock(state.activation.mu);
  auto& slot = state.activation.value;
  // A stopped engine falls through and is replaced, so it doesn't resume with the settings it
  // held.
  if (slot && slot->running()) return;
  auto config = state.prefs->snapshot()->to_activation_config();
  auto dock = state.dock.load();
  // The callback captures the preferences pointer rather than the AppState reference, so it stays
  // usable after this call returns and takes a new snapshot each time.
  auto engine = std::make_shared<activation::ActivationEngine>(
      std::move(config), platform, state.stash, [prefs = state.prefs] { return prefs->snapshot(); }, std::move(dock));
  engine->start();
  slot = std::move(engine);
}

void stop_activation(state::AppState& state) {
  std::lock_guard lock(state.activation.mu);
  if (auto& slot = state.activation.value) {
    slot->stop();
    slot.reset();
  }
}

void reconfigure_activation(state::AppState& state, const preferences::Preferences& before,
                            const preferences::Preferences& after) {
  auto config = after.to_activation_config();
  // A changed hotkey alone is enough to go on, even when both derived configs are equal.
  if (config == before.to_activation_config() && after.drop_zone.toggle_hotkey == before.drop_zone.toggle_hotkey) {
    return;
  }
  std::lock_guard lock(state.activation.mu);
  if (auto& engine = state.activation.value) engine->update_config(std::move(config));
}

void toggle_activation_pause(state::AppState& state) {
  std::lock_guard lock(state.activation.mu);
  auto& engine = state.activation.value;
  if (!engine) return;
  if (engine->running()) {
    engine->stop();
  } else {
    engine->start();
  }
}

std::vector<dispatch::Row> activation_rows() {
  using dispatch::Runs;
  return {
      dispatch::row(
          "start_activation", Runs::MainThread,
          [](std::shared_ptr<state::AppState> state, std::shared_ptr<activation::EnginePlatform> platform) {
            start_activation(*state, *platform);
          },
          dispatch::state<state::AppState>(), dispatch::state<activation::EnginePlatform>()),
      dispatch::row(
          "stop_activation", Runs::MainThread,
          [](std::shared_ptr<state::AppState> state) { stop_activation(*state); }, dispatch::state<state::AppState>()),
  };
}

}  // namespace commands
