// The JSON writer of the preferences, in two forms that hold the same keys
// and values: the value (sorted keys, 32-bit floats widened) that the
// store keeps, and the text form of events and answers (declaration order,
// 32-bit floats as their shortest decimal).

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "common/json_text.h"
#include "modules/preferences/preferences.h"

namespace preferences {
namespace {

using nlohmann::ordered_json;

// How a 32-bit float is written: the value writer widens it as it is; the
// text writer stores the double nearest to the float's shortest decimal,
// so 0.94f prints as 0.94.
enum class Floats { Widened, Shortest };

ordered_json float32(float f, Floats floats) {
  if (!std::isfinite(f)) return ordered_json(nullptr);
  if (floats == Floats::Shortest) {
    std::string shortest = fmt::format("{}", f);
    return ordered_json(std::strtod(shortest.c_str(), nullptr));
  }
  return ordered_json(static_cast<double>(f));
}

ordered_json float64(double d) { return std::isfinite(d) ? ordered_json(d) : ordered_json(nullptr); }

ordered_json colour(const Colour& c) {
  if (!c) return ordered_json(nullptr);
  return ordered_json::array({(*c)[0], (*c)[1], (*c)[2]});
}

template <class E, size_t N>
ordered_json names(const std::vector<E>& values, const std::array<const char*, N>& table) {
  ordered_json out = ordered_json::array();
  for (E v : values) out.push_back(enum_name(v, table));
  return out;
}

ordered_json write_activation(const ActivationPrefs& a) {
  ordered_json j = ordered_json::object();
  j["enabledTriggers"] = names(a.enabled_triggers, activation::kTriggerKindNames);
  j["clutchKey"] = a.clutch_key;
  j["dwellEdge"] = activation::name_of(a.dwell_edge);
  j["dwellThresholdMs"] = a.dwell_threshold_ms;
  j["dragDistanceThreshold"] = float64(a.drag_distance_threshold);
  j["edgeMarginPx"] = float64(a.edge_margin_px);
  j["suppressInFullscreen"] = a.suppress_in_fullscreen;
  return j;
}

ordered_json write_compression(const CompressionSettings& c) {
  ordered_json j = ordered_json::object();
  j["quality"] = c.quality;
  j["maxDimension"] = c.max_dimension;
  return j;
}

ordered_json write_drop_zone(const DropZoneSettings& d) {
  ordered_json j = ordered_json::object();
  j["positionMode"] = enum_name(d.position_mode, kDropZonePositionNames);
  j["edgeSide"] = activation::name_of(d.edge_side);
  j["hideBehavior"] = enum_name(d.hide_behavior, kHideBehaviorNames);
  j["toggleHotkey"] = d.toggle_hotkey;
  j["dragInMode"] = enum_name(d.drag_in_mode, kDragInModeNames);
  j["edgeDistancePx"] = float64(d.edge_distance_px);
  j["edgeAlignment"] = activation::name_of(d.edge_alignment);
  j["tooltipDelayMs"] = d.tooltip_delay_ms;
  j["quicklookModifier"] = enum_name(d.quicklook_modifier, kQuickLookModifierNames);
  j["multiSelectModifier"] = enum_name(d.multi_select_modifier, kMultiSelectModifierNames);
  return j;
}

ordered_json write_general(const GeneralSettings& g, Floats floats) {
  ordered_json j = ordered_json::object();
  j["theme"] = enum_name(g.theme, kThemeModeNames);
  j["launchOnStartup"] = g.launch_on_startup;
  j["stashSlotLimit"] = g.stash_slot_limit;
  j["reducedMotion"] = g.reduced_motion;
  j["backgroundOpacity"] = float32(g.background_opacity, floats);
  j["customAccent"] = colour(g.custom_accent);
  j["customTint"] = colour(g.custom_tint);
  j["customTintStrength"] = float32(g.custom_tint_strength, floats);
  j["stashTtlHours"] = g.stash_ttl_hours;
  return j;
}

ordered_json write_updates(const UpdatesSettings& u) {
  ordered_json j = ordered_json::object();
  j["enabled"] = u.enabled;
  j["channel"] = enum_name(u.channel, kUpdateChannelNames);
  j["skippedVersions"] = u.skipped_versions;
  return j;
}

ordered_json write_context_menu(const ContextMenuSettings& c) {
  ordered_json j = ordered_json::object();
  j["actions"] = names(c.actions, kContextMenuActionNames);
  j["showMore"] = c.show_more;
  return j;
}

ordered_json write(const Preferences& p, Floats floats) {
  ordered_json j = ordered_json::object();
  j["activation"] = write_activation(p.activation);
  j["compression"] = write_compression(p.compression);
  j["conversion"] = p.conversion.serialize();
  j["dropZone"] = write_drop_zone(p.drop_zone);
  j["general"] = write_general(p.general, floats);
  j["updates"] = write_updates(p.updates);
  j["contextMenu"] = write_context_menu(p.context_menu);
  return j;
}

}  // namespace

// A tree copy into the sorted value, never a dump and a new parse.
nlohmann::json Preferences::to_value() const { return nlohmann::json(write(*this, Floats::Widened)); }

nlohmann::ordered_json Preferences::serialize() const { return write(*this, Floats::Shortest); }

std::string Preferences::to_json_text() const {
  return common::json_text(serialize(), -1, false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace preferences
