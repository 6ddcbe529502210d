#pragma once
// How a notice reaches the windows and the notification history.

#include <chrono>
#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

#include "modules/notices/announcer.h"
#include "modules/notices/notice.h"
#include "state/notification.h"

namespace state {
class AppState;
}
namespace framework {
class App;
}

namespace commands {

// Whole milliseconds since the Unix epoch; 0 before it.
int64_t unix_millis(std::chrono::system_clock::time_point at);

// The history entry for a notice: fresh id, the notice's kind, title and
// message, and `at`.
state::NotificationEntry to_entry(const notices::Notice& notice, std::chrono::system_clock::time_point at);

// Broadcasts an event with its payload to every window; failures are dropped.
using EmitFn = std::function<void(const char* event, const nlohmann::ordered_json& payload)>;

// Emits "dock-notify"; then, when `state` is given, records the entry and
// emits "notification-added" with it. The program's announcer raises every
// notice through it.
void emit_dock_notify(const EmitFn& emit, state::AppState* state, const notices::Notice& notice);

// The announcer of the state registered with `app` (a silent one before
// there is any).
notices::Announcer& announcer(framework::App& app);

}  // namespace commands
