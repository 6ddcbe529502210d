#include "commands/notifications.h"

#include <memory>

#include "state/app_state.h"

namespace commands {

std::vector<dispatch::Row> notifications_rows() {
  using dispatch::Runs;
  using StatePtr = std::shared_ptr<state::AppState>;
  return {
      dispatch::row(
          "get_notification_history", Runs::MainThread,
          [](StatePtr s) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const auto& entry : s->notification_history()) list.push_back(entry.serialize());
            return list;
          },
          dispatch::state<state::AppState>()),
      dispatch::row(
          "clear_notification_history", Runs::MainThread, [](StatePtr s) { s->clear_notifications(); },
          dispatch::state<state::AppState>()),
  };
}

}  // namespace commands
