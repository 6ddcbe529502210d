#pragma once
// What a bug report holds: the facts every report carries, the optional
// system block, the optional preferences summary and the redacted log tail.
// Collected afresh for every preview and every submission.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "modules/preferences/preferences.h"

namespace bug_report {

inline constexpr std::string_view kOsPlatform = "linux";
inline constexpr std::string_view kLogFileName = "pebblecove.log";

struct MandatoryFields {
  std::string app_version;
  std::string os_platform;
  std::string os_version;
};

struct SystemInfo {
  std::string cpu_arch;
  uint64_t ram_mb = 0;
  uint32_t screen_count = 1;
  std::string locale;
};

// Absent fields are left out of the JSON object. No path, file name or
// stash content ever goes in here.
struct PrefsContext {
  std::optional<std::string> theme;
  std::optional<bool> reduced_motion;
  std::optional<uint32_t> stash_slot_limit;
  std::optional<uint32_t> stash_ttl_hours;
  std::optional<std::string> hide_behavior;
  std::optional<uint32_t> stash_item_count;
};

struct CollectedContext {
  MandatoryFields mandatory;
  SystemInfo system_info;
  PrefsContext prefs;
  std::string logs;  // redacted; empty when there is no tail
};

// What the collection is given; the caller reads the shared state (taking
// and releasing its locks) and asks the display on the main thread.
struct CollectInputs {
  std::string app_version;
  PrefsContext prefs;
  uint32_t screen_count = 1;
  std::optional<std::filesystem::path> log_dir;  // none: no log tail
};

// The five preference fields of the summary and the stash item count.
PrefsContext summarize_prefs(const preferences::Preferences& prefs, uint32_t stash_item_count);

// Reads the operating system, memory, locale and the log tail. Never fails:
// an unreadable log is an empty tail (logged at debug level).
CollectedContext collect_context(const CollectInputs& inputs);

// {"appVersion", "osPlatform", "osVersion"}
nlohmann::ordered_json to_json(const MandatoryFields& m);
// {"cpuArch", "ramMb", "screenCount", "locale"}
nlohmann::ordered_json to_json(const SystemInfo& s);
// {"theme", "reducedMotion", "stashSlotLimit", "stashTtlHours", "hideBehavior", "stashItemCount"}, present ones
nlohmann::ordered_json to_json(const PrefsContext& p);

// {"mandatory", "systemInfo", "prefs", "logs", "logRedactionCount"}
nlohmann::ordered_json preview_json(const CollectedContext& context);

}  // namespace bug_report
