/*
 * Converts notification entries to and from JSON, singly or as a whole list. Writing uses
 * ordered_json, so the keys keep the order in which serialize assigns them. Reading hands a table
 * of fields to the json_read helpers, which fill a local entry, and any failure text becomes the
 * error result. The list functions run the entry functions over the elements.
 */
#include "state/notification.h"

#include "common/json_read.h"

namespace state {
namespace {

namespace jr = common::json_read;

}  // namespace

nlohmann::ordered_json NotificationEntry::serialize() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = id;
  // The enumerator's value indexes the name table, so Conversion (3) gives "conversion". Enum and
  // table must keep the same order, since deserialize reads names through this table too.
  j["kind"] = kNotificationKindNames[static_cast<size_t>(kind)];
  j["title"] = title;
  j["message"] = message ? nlohmann::ordered_json(*message) : nlohmann::ordered_json(nullptr);
  j["at"] = at;
  return j;
}

common::Result<NotificationEntry, std::string> NotificationEntry::deserialize(const nlohmann::json& value) {
  NotificationEntry e;
  // Only message is marked false and read as nullable, which accepts the null that serialize
  // writes.
  jr::Failure f = jr::object<nlohmann::json>(value, "struct NotificationEntry",
                                             {{"id", true, jr::text(e.id)},
                                              {"kind", true, jr::enum_into(e.kind, kNotificationKindNames)},
                                              {"title", true, jr::text(e.title)},
                                              {"message", false, jr::nullable_text(e.message)},
                                              {"at", true, jr::unsigned_into(e.at)}});
  if (f) return common::err(*f);
  return e;
}

nlohmann::ordered_json history_to_value(const std::vector<NotificationEntry>& entries) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& e : entries) out.push_back(e.serialize());
  return out;
}

common::Result<std::vector<NotificationEntry>, std::string> history_from_value(const nlohmann::json& value) {
  std::vector<NotificationEntry> out;
  auto element = [](const nlohmann::json& v) { return NotificationEntry::deserialize(v); };
  if (jr::Failure f = jr::list_into(out, element)(value)) return common::err(*f);
  return out;
}

}  // namespace state
