#pragma once
// A notice for the windows and the notification history.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

}  // namespace commands
