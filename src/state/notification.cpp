#include "state/notification.h"

#include "common/json_read.h"

namespace state {
namespace {

namespace jr = common::json_read;

template <class J>
J write(const NotificationEntry& e) {
  J j = J::object();
  j["id"] = e.id;
  j["kind"] = kNotificationKindNames[static_cast<size_t>(e.kind)];
  j["title"] = e.title;
  j["message"] = e.message ? J(*e.message) : J(nullptr);
  j["at"] = e.at;
  return j;
}

}  // namespace

nlohmann::ordered_json NotificationEntry::serialize() const { return write<nlohmann::ordered_json>(*this); }

nlohmann::json NotificationEntry::to_value() const { return write<nlohmann::json>(*this); }

common::Result<NotificationEntry, std::string> NotificationEntry::deserialize(const nlohmann::json& value) {
  NotificationEntry e;
  jr::Failure f = jr::object<nlohmann::json>(value, "struct NotificationEntry",
                                             {{"id", true, jr::text(e.id)},
                                              {"kind", true, jr::enum_into(e.kind, kNotificationKindNames)},
                                              {"title", true, jr::text(e.title)},
                                              {"message", false, jr::nullable_text(e.message)},
                                              {"at", true, jr::unsigned_into(e.at)}});
  if (f) return common::err(*f);
  return e;
}

nlohmann::json history_to_value(const std::vector<NotificationEntry>& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : entries) out.push_back(e.to_value());
  return out;
}

common::Result<std::vector<NotificationEntry>, std::string> history_from_value(const nlohmann::json& value) {
  std::vector<NotificationEntry> out;
  auto element = [](const nlohmann::json& v) { return NotificationEntry::deserialize(v); };
  if (jr::Failure f = jr::list_into(out, element)(value)) return common::err(*f);
  return out;
}

}  // namespace state
