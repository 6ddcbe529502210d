#pragma once
// A notice for the windows and the notification history.

#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "modules/stash/release.h"
#include "state/notification.h"

namespace state {
class AppState;
}
namespace framework {
class App;
}

namespace commands {

enum class DockNotifyKind { Info, Warn, Error };

// "info", "warn", "error"
const char* to_string(DockNotifyKind kind);

struct DockNotify {
  DockNotifyKind kind = DockNotifyKind::Info;
  std::string title;
  std::optional<std::string> message;

  static DockNotify info(std::string title, std::string message);
  static DockNotify warn(std::string title, std::string message);
};

// {"kind", "title", "message" (null when absent)}, in that order.
nlohmann::ordered_json to_json(const DockNotify& notice);

// Whole milliseconds since the Unix epoch; 0 before it.
int64_t unix_millis(std::chrono::system_clock::time_point at);

// The history entry for a notice: fresh id, the notice's kind, title and
// message, and `at`.
state::NotificationEntry to_entry(const DockNotify& notice, std::chrono::system_clock::time_point at);

// Broadcasts an event with its payload to every window; failures are dropped.
using EmitFn = std::function<void(const char* event, const nlohmann::ordered_json& payload)>;

// Emits "dock-notify"; then, when `state` is given, records the entry and
// emits "notification-added" with it.
void emit_dock_notify(const EmitFn& emit, state::AppState* state, DockNotify notice);

// The same through the application: its broadcast and its registered state.
void emit_dock_notify(framework::App& app, DockNotify notice);

// The notice for a release: "Released {name}" / "Put back into {folder}."
// (folder: the last component of the put-back path's parent, else "its
// original folder"), or the warning "Couldn't put {name} back" with the
// error; none for removedOnly and notFound.
std::optional<DockNotify> release_notice(const stash::ReleaseOutcome& outcome);

// Raises the release's notice, if it has one, through emit_dock_notify.
void emit_release_notify(const EmitFn& emit, state::AppState* state, const stash::ReleaseOutcome& outcome);
void emit_release_notify(framework::App& app, const stash::ReleaseOutcome& outcome);

// Asks the dock, when there is one, to redraw from the current stash (a
// post to the main thread, so at once when called there). Never call it
// from inside an operation on the dock's main-thread state.
void notify_dock(const state::AppState& state);

}  // namespace commands
