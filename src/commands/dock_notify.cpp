#include "commands/dock_notify.h"

#include <filesystem>

#include "common/utf8.h"
#include "common/uuid.h"
#include "framework/app.h"
#include "modules/native_dock/controller/controller.h"
#include "state/app_state.h"

namespace commands {

const char* to_string(DockNotifyKind kind) {
  switch (kind) {
    case DockNotifyKind::Info: return "info";
    case DockNotifyKind::Warn: return "warn";
    case DockNotifyKind::Error: return "error";
  }
  return "info";
}

DockNotify DockNotify::info(std::string title, std::string message) {
  return {DockNotifyKind::Info, std::move(title), std::move(message)};
}

DockNotify DockNotify::warn(std::string title, std::string message) {
  return {DockNotifyKind::Warn, std::move(title), std::move(message)};
}

nlohmann::ordered_json to_json(const DockNotify& notice) {
  nlohmann::ordered_json j;
  j["kind"] = to_string(notice.kind);
  j["title"] = notice.title;
  j["message"] = notice.message ? nlohmann::ordered_json(*notice.message) : nlohmann::ordered_json(nullptr);
  return j;
}

int64_t unix_millis(std::chrono::system_clock::time_point at) {
  auto since = at.time_since_epoch();
  if (since.count() < 0) return 0;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return secs.count() * 1000 + nanos.count() / 1000000;
}

state::NotificationEntry to_entry(const DockNotify& notice, std::chrono::system_clock::time_point at) {
  state::NotificationEntry e;
  e.id = common::uuid_v4();
  switch (notice.kind) {
    case DockNotifyKind::Info: e.kind = state::NotificationKind::Info; break;
    case DockNotifyKind::Warn: e.kind = state::NotificationKind::Warn; break;
    case DockNotifyKind::Error: e.kind = state::NotificationKind::Error; break;
  }
  e.title = notice.title;
  e.message = notice.message;
  e.at = static_cast<uint64_t>(unix_millis(at));
  return e;
}

void emit_dock_notify(const EmitFn& emit, state::AppState* state, DockNotify notice) {
  if (emit) emit("dock-notify", to_json(notice));
  if (!state) return;
  auto entry = to_entry(notice, std::chrono::system_clock::now());
  state->push_notification(entry);
  if (emit) emit("notification-added", entry.serialize());
}

void emit_dock_notify(framework::App& app, DockNotify notice) {
  auto state = app.state<state::AppState>();
  emit_dock_notify([&app](const char* event, const nlohmann::ordered_json& payload) { app.emit(event, payload); },
                   state.get(), std::move(notice));
}

namespace {

std::string folder_name(const std::string& put_back_at) {
  const std::string name = std::filesystem::path(put_back_at).parent_path().filename().native();
  if (name.empty() || !common::is_valid_utf8(name)) return "its original folder";
  return name;
}

}  // namespace

std::optional<DockNotify> release_notice(const stash::ReleaseOutcome& outcome) {
  using Kind = stash::ReleaseOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Released:
      return DockNotify::info("Released " + outcome.name, "Put back into " + folder_name(outcome.path) + ".");
    case Kind::RestoreFailed: return DockNotify::warn("Couldn't put " + outcome.name + " back", outcome.error);
    case Kind::RemovedOnly:
    case Kind::NotFound: break;
  }
  return std::nullopt;
}

void emit_release_notify(const EmitFn& emit, state::AppState* state, const stash::ReleaseOutcome& outcome) {
  if (auto notice = release_notice(outcome)) emit_dock_notify(emit, state, std::move(*notice));
}

void emit_release_notify(framework::App& app, const stash::ReleaseOutcome& outcome) {
  if (auto notice = release_notice(outcome)) emit_dock_notify(app, std::move(*notice));
}

void notify_dock(const state::AppState& state) {
  if (auto dock = state.dock.load()) dock->post_render();
}

}  // namespace commands
