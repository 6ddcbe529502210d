#pragma once
// One past notice of the notification history and the history's JSON form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace state {

enum class NotificationKind : uint8_t { Info, Warn, Error, Conversion };
inline constexpr std::array<const char*, 4> kNotificationKindNames = {"info", "warn", "error", "conversion"};

struct NotificationEntry {
  std::string id;  // UUID v4, lower case
  NotificationKind kind = NotificationKind::Info;
  std::string title;
  std::optional<std::string> message;
  uint64_t at = 0;  // milliseconds since the Unix epoch

  // "id", "kind", "title", "message" (null when none), "at"; the stored
  // copy is sorted by the store.
  nlohmann::ordered_json serialize() const;
  static common::Result<NotificationEntry, std::string> deserialize(const nlohmann::json& value);

  friend bool operator==(const NotificationEntry&, const NotificationEntry&) = default;
};

// The history as a JSON array, newest first.
nlohmann::ordered_json history_to_value(const std::vector<NotificationEntry>& entries);
// One bad entry fails the whole history.
common::Result<std::vector<NotificationEntry>, std::string> history_from_value(const nlohmann::json& value);

}  // namespace state
