/*
 * Gathers the contents of a bug report and turns them into JSON. collect_context combines the
 * caller's inputs with facts read from the system and with the end of the log, which passes
 * through redact before it is stored. preview_json then nests the three to_json blocks beside the
 * log text. ordered_json keeps insertion order, so the order in which keys are written here is the
 * order of the output.
 */
#include "modules/bug_report/context.h"

#include "common/log.h"
#include "modules/bug_report/log_tail.h"
#include "modules/bug_report/redact.h"
#include "modules/bug_report/system_info.h"

namespace bug_report {
namespace {

constexpr const char* kTarget = "pebblecove_lib::modules::bug_report";

}  // namespace

PrefsContext summarize_prefs(const preferences::Preferences& prefs, uint32_t stash_item_count) {
  const auto& g = prefs.general;
  PrefsContext p;
  p.theme = preferences::enum_name(g.theme, preferences::kThemeModeNames);
  p.reduced_motion = g.reduced_motion;
  p.stash_slot_limit = g.stash_slot_limit;
  p.stash_ttl_hours = g.stash_ttl_hours;
  // Every value other than Peek is reported as autoHide.
  p.hide_behavior = prefs.drop_zone.hide_behavior == preferences::HideBehavior::Peek ? "peek" : "autoHide";
  p.stash_item_count = stash_item_count;
  return p;
}

CollectedContext collect_context(const CollectInputs& inputs) {
  CollectedContext c;
  c.mandatory = {inputs.app_version, std::string(kOsPlatform), read_os_version()};
  c.system_info = {std::string(cpu_arch()), read_ram_mb(), inputs.screen_count, read_locale()};
  c.prefs = inputs.prefs;
  if (inputs.log_dir) {
    auto tail = read_file_tail(*inputs.log_dir / kLogFileName, kLogTailBytes);
    if (tail) {
      // Only the redacted text enters the context; the raw tail ends with this block.
      c.logs = redact(*tail);
    } else {
      common::log::debug(kTarget, "bug_report: couldn't read log tail: {}", tail.error().message);
    }
  }
  return c;
}

nlohmann::ordered_json to_json(const MandatoryFields& m) {
  return {{"appVersion", m.app_version}, {"osPlatform", m.os_platform}, {"osVersion", m.os_version}};
}

nlohmann::ordered_json to_json(const SystemInfo& s) {
  return {{"cpuArch", s.cpu_arch}, {"ramMb", s.ram_mb}, {"screenCount", s.screen_count}, {"locale", s.locale}};
}

nlohmann::ordered_json to_json(const PrefsContext& p) {
  // Starting from an explicit object makes a summary without any fields come out as {}; a
  // default-constructed value would be null.
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  if (p.theme) o["theme"] = *p.theme;
  if (p.reduced_motion) o["reducedMotion"] = *p.reduced_motion;
  if (p.stash_slot_limit) o["stashSlotLimit"] = *p.stash_slot_limit;
  if (p.stash_ttl_hours) o["stashTtlHours"] = *p.stash_ttl_hours;
  if (p.hide_behavior) o["hideBehavior"] = *p.hide_behavior;
  if (p.stash_item_count) o["stashItemCount"] = *p.stash_item_count;
  return o;
}

// The redaction count is taken from the markers in the finished text, so redact need not report
// one.
nlohmann::ordered_json preview_json(const CollectedContext& context) {
  return {{"mandatory", to_json(context.mandatory)},
          {"systemInfo", to_json(context.system_info)},
          {"prefs", to_json(context.prefs)},
          {"logs", context.logs},
          {"logRedactionCount", context.logs.empty() ? 0 : count_markers(context.logs)}};
}

}  // namespace bug_report
