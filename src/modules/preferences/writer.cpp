// The two JSON writers of the preferences. They emit the same keys and
// values; they differ in key order (the sorted value keeps keys in byte
// order) and in how a 32-bit float is rendered.

#include <cmath>
#include <cstdlib>
#include <type_traits>

#include <fmt/format.h>

#include "modules/preferences/preferences.h"

namespace preferences {
namespace {

// The value writer widens the float as it is; the text writer stores the
// double nearest to the float's shortest decimal, so 0.94f prints as 0.94.
template <class J>
J float32(float f) {
  if (!std::isfinite(f)) return J(nullptr);
  if constexpr (std::is_same_v<J, nlohmann::ordered_json>) {
    std::string shortest = fmt::format("{}", f);
    return J(std::strtod(shortest.c_str(), nullptr));
  } else {
    return J(static_cast<double>(f));
  }
}

template <class J>
J float64(double d) {
  return std::isfinite(d) ? J(d) : J(nullptr);
}

template <class J>
J colour(const Colour& c) {
  if (!c) return J(nullptr);
  return J::array({(*c)[0], (*c)[1], (*c)[2]});
}

template <class J, class E, size_t N>
J names(const std::vector<E>& values, const std::array<const char*, N>& table) {
  J out = J::array();
  for (E v : values) out.push_back(enum_name(v, table));
  return out;
}

template <class J>
J write_activation(const ActivationPrefs& a) {
  J j = J::object();
  j["enabledTriggers"] = names<J>(a.enabled_triggers, activation::kTriggerKindNames);
  j["clutchKey"] = a.clutch_key;
  j["dwellEdge"] = activation::name_of(a.dwell_edge);
  j["dwellThresholdMs"] = a.dwell_threshold_ms;
  j["dragDistanceThreshold"] = float64<J>(a.drag_distance_threshold);
  j["edgeMarginPx"] = float64<J>(a.edge_margin_px);
  j["suppressInFullscreen"] = a.suppress_in_fullscreen;
  return j;
}

template <class J>
J write_compression(const CompressionSettings& c) {
  J j = J::object();
  j["quality"] = c.quality;
  j["maxDimension"] = c.max_dimension;
  return j;
}

template <class J>
J write_drop_zone(const DropZoneSettings& d) {
  J j = J::object();
  j["positionMode"] = enum_name(d.position_mode, kDropZonePositionNames);
  j["edgeSide"] = activation::name_of(d.edge_side);
  j["hideBehavior"] = enum_name(d.hide_behavior, kHideBehaviorNames);
  j["toggleHotkey"] = d.toggle_hotkey;
  j["dragInMode"] = enum_name(d.drag_in_mode, kDragInModeNames);
  j["edgeDistancePx"] = float64<J>(d.edge_distance_px);
  j["edgeAlignment"] = activation::name_of(d.edge_alignment);
  j["tooltipDelayMs"] = d.tooltip_delay_ms;
  j["quicklookModifier"] = enum_name(d.quicklook_modifier, kQuickLookModifierNames);
  j["multiSelectModifier"] = enum_name(d.multi_select_modifier, kMultiSelectModifierNames);
  return j;
}

template <class J>
J write_general(const GeneralSettings& g) {
  J j = J::object();
  j["theme"] = enum_name(g.theme, kThemeModeNames);
  j["launchOnStartup"] = g.launch_on_startup;
  j["stashSlotLimit"] = g.stash_slot_limit;
  j["reducedMotion"] = g.reduced_motion;
  j["backgroundOpacity"] = float32<J>(g.background_opacity);
  j["customAccent"] = colour<J>(g.custom_accent);
  j["customTint"] = colour<J>(g.custom_tint);
  j["customTintStrength"] = float32<J>(g.custom_tint_strength);
  j["stashTtlHours"] = g.stash_ttl_hours;
  return j;
}

template <class J>
J write_updates(const UpdatesSettings& u) {
  J j = J::object();
  j["enabled"] = u.enabled;
  j["channel"] = enum_name(u.channel, kUpdateChannelNames);
  j["skippedVersions"] = u.skipped_versions;
  return j;
}

template <class J>
J write_context_menu(const ContextMenuSettings& c) {
  J j = J::object();
  j["actions"] = names<J>(c.actions, kContextMenuActionNames);
  j["showMore"] = c.show_more;
  return j;
}

template <class J>
J write(const Preferences& p) {
  J j = J::object();
  j["activation"] = write_activation<J>(p.activation);
  j["compression"] = write_compression<J>(p.compression);
  if constexpr (std::is_same_v<J, nlohmann::ordered_json>) {
    j["conversion"] = p.conversion.serialize();
  } else {
    j["conversion"] = p.conversion.to_value();
  }
  j["dropZone"] = write_drop_zone<J>(p.drop_zone);
  j["general"] = write_general<J>(p.general);
  j["updates"] = write_updates<J>(p.updates);
  j["contextMenu"] = write_context_menu<J>(p.context_menu);
  return j;
}

}  // namespace

nlohmann::json Preferences::to_value() const { return write<nlohmann::json>(*this); }

nlohmann::ordered_json Preferences::serialize() const { return write<nlohmann::ordered_json>(*this); }

std::string Preferences::to_json_text() const {
  return serialize().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace preferences
