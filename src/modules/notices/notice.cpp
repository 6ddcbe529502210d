/*
 * Builds notices and turns them into the JSON object that windows receive, with the kind as a
 * lowercase word.
 */
#include "modules/notices/notice.h"

namespace notices {

Notice Notice::info(std::string title, std::optional<std::string> message) {
  return {Kind::Info, std::move(title), std::move(message)};
}

Notice Notice::warn(std::string title, std::string message) { return {Kind::Warn, std::move(title), std::move(message)}; }

const char* to_string(Notice::Kind kind) {
  switch (kind) {
    case Notice::Kind::Info: return "info";
    case Notice::Kind::Warn: return "warn";
    case Notice::Kind::Error: return "error";
  }
  // Reached only by a value outside the enum, which then reads as info.
  return "info";
}

nlohmann::ordered_json to_json(const Notice& notice) {
  nlohmann::ordered_json j;
  j["kind"] = to_string(notice.kind);
  j["title"] = notice.title;
  // The key is written even without a message, so readers find null rather than a missing member.
  j["message"] = notice.message ? nlohmann::ordered_json(*notice.message) : nlohmann::ordered_json(nullptr);
  return j;
}

}  // namespace notices
