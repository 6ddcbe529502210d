#include "commands/dock_notify.h"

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

}  // namespace commands
