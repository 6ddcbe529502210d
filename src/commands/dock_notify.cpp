#include "commands/dock_notify.h"

#include "common/uuid.h"
#include "framework/app.h"
#include "modules/notices/events.h"
#include "state/app_state.h"

namespace commands {

int64_t unix_millis(std::chrono::system_clock::time_point at) {
  auto since = at.time_since_epoch();
  if (since.count() < 0) return 0;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return secs.count() * 1000 + nanos.count() / 1000000;
}

state::NotificationEntry to_entry(const notices::Notice& notice, std::chrono::system_clock::time_point at) {
  using Kind = notices::Notice::Kind;
  state::NotificationEntry e;
  e.id = common::uuid_v4();
  switch (notice.kind) {
    case Kind::Info: e.kind = state::NotificationKind::Info; break;
    case Kind::Warn: e.kind = state::NotificationKind::Warn; break;
    case Kind::Error: e.kind = state::NotificationKind::Error; break;
  }
  e.title = notice.title;
  e.message = notice.message;
  e.at = static_cast<uint64_t>(unix_millis(at));
  return e;
}

void emit_dock_notify(const EmitFn& emit, state::AppState* state, const notices::Notice& notice) {
  if (emit) emit(notices::kDockNotify, notices::to_json(notice));
  if (!state) return;
  auto entry = to_entry(notice, std::chrono::system_clock::now());
  state->push_notification(entry);
  if (emit) emit(notices::kNotificationAdded, entry.serialize());
}

notices::Announcer& announcer(framework::App& app) {
  auto state = app.state<state::AppState>();
  if (!state) return *notices::silent_announcer();
  return state->announce();
}

}  // namespace commands
