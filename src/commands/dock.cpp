#include "commands/dock.h"

#include <memory>

#include "modules/native_dock/controller/controller.h"
#include "state/app_state.h"

namespace commands {

void show_drop_zone(const state::AppState& state) {
  // No anchor: the dock comes up at the pointer.
  if (auto dock = state.dock.load()) {
    dock->show_with_reason(native_dock::ShowReason::Manual, std::nullopt, native_dock::kNoAnchor,
                           native_dock::kNoAnchor);
  }
}

void hide_drop_zone(const state::AppState& state) {
  if (auto dock = state.dock.load()) dock->post_hide();
}

std::vector<dispatch::Row> dock_rows() {
  using dispatch::Runs;
  using StatePtr = std::shared_ptr<state::AppState>;
  return {
      dispatch::row("show_drop_zone", Runs::MainThread, [](StatePtr s) { show_drop_zone(*s); },
                    dispatch::state<state::AppState>()),
      dispatch::row("hide_drop_zone", Runs::MainThread, [](StatePtr s) { hide_drop_zone(*s); },
                    dispatch::state<state::AppState>()),
  };
}

}  // namespace commands
