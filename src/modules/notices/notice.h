#pragma once
// A notice for the windows and the notification history: the one shape
// every part of the program raises one in.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace notices {

struct Notice {
  enum class Kind { Info, Warn, Error };
  Kind kind = Kind::Info;
  std::string title;
  std::optional<std::string> message;

  static Notice info(std::string title, std::optional<std::string> message);
  static Notice warn(std::string title, std::string message);
  friend bool operator==(const Notice&, const Notice&) = default;
};

// "info", "warn", "error"
const char* to_string(Notice::Kind kind);

// {"kind", "title", "message" (null when absent)}, in that order.
nlohmann::ordered_json to_json(const Notice& notice);

}  // namespace notices
