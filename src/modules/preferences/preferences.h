#pragma once
// The user's settings: seven sections with the values of a fresh
// installation as their member defaults, two JSON writers and the reader.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "modules/preferences/activation_types.h"
#include "modules/preferences/conversion_types.h"
#include "modules/preferences/enums.h"

namespace preferences {

using activation::ActivationTriggerKind;
using activation::EdgeAlignment;
using activation::ScreenEdge;

// Red, green, blue; absent means "follow the system" or "no tint".
using Colour = std::optional<std::array<uint8_t, 3>>;

struct ActivationPrefs {
  std::vector<ActivationTriggerKind> enabled_triggers{ActivationTriggerKind::ClutchKey};
  std::string clutch_key = "ShiftLeft";
  ScreenEdge dwell_edge = ScreenEdge::Bottom;
  uint64_t dwell_threshold_ms = 400;
  double drag_distance_threshold = 5.0;
  double edge_margin_px = 120.0;
  bool suppress_in_fullscreen = true;

  static ActivationPrefs defaults() { return {}; }
  friend bool operator==(const ActivationPrefs&, const ActivationPrefs&) = default;
};

// Carried with the record; nothing applies these values.
struct CompressionSettings {
  uint8_t quality = 80;
  uint32_t max_dimension = 1920;
  friend bool operator==(const CompressionSettings&, const CompressionSettings&) = default;
};

struct DropZoneSettings {
  DropZonePosition position_mode = DropZonePosition::Edge;
  ScreenEdge edge_side = ScreenEdge::Bottom;
  HideBehavior hide_behavior = HideBehavior::AutoHide;
  std::string toggle_hotkey = "ControlLeft+ShiftLeft+KeyS";
  DragInMode drag_in_mode = DragInMode::Move;
  double edge_distance_px = 12.0;
  EdgeAlignment edge_alignment = EdgeAlignment::Center;
  uint32_t tooltip_delay_ms = 300;
  QuickLookModifier quicklook_modifier = QuickLookModifier::Option;
  MultiSelectModifier multi_select_modifier = MultiSelectModifier::Shift;
  friend bool operator==(const DropZoneSettings&, const DropZoneSettings&) = default;
};

struct GeneralSettings {
  ThemeMode theme = ThemeMode::System;
  bool launch_on_startup = false;
  uint32_t stash_slot_limit = 20;
  bool reduced_motion = false;
  float background_opacity = 0.94f;
  Colour custom_accent;
  Colour custom_tint;
  float custom_tint_strength = 0.18f;
  uint32_t stash_ttl_hours = 24;  // 0: items never expire
  friend bool operator==(const GeneralSettings&, const GeneralSettings&) = default;
};

struct UpdatesSettings {
  bool enabled = true;
  UpdateChannel channel = UpdateChannel::Stable;
  std::vector<std::string> skipped_versions;
  friend bool operator==(const UpdatesSettings&, const UpdatesSettings&) = default;
};

struct ContextMenuSettings {
  std::vector<ContextMenuActionId> actions{
      ContextMenuActionId::Open,      ContextMenuActionId::Convert,   ContextMenuActionId::Extract,
      ContextMenuActionId::MoveLeft,  ContextMenuActionId::MoveRight, ContextMenuActionId::Duplicate,
      ContextMenuActionId::Release,   ContextMenuActionId::DeleteFile};
  bool show_more = true;

  static ContextMenuSettings defaults() { return {}; }
  friend bool operator==(const ContextMenuSettings&, const ContextMenuSettings&) = default;
};

struct Preferences {
  ActivationPrefs activation = ActivationPrefs::defaults();
  CompressionSettings compression;
  augment::ConversionSettings conversion;
  DropZoneSettings drop_zone;
  GeneralSettings general;
  UpdatesSettings updates;
  ContextMenuSettings context_menu = ContextMenuSettings::defaults();

  // The fresh-installation record.
  static Preferences defaults() { return {}; }

  // The activation engine's settings: the activation section and the
  // dock's edge alignment, copied unchanged.
  activation::ActivationConfig to_activation_config() const;

  // In-memory value for storage: sorted keys, 32-bit floats widened
  // (0.94 becomes 0.9399999976158142).
  nlohmann::json to_value() const;
  // For events and command answers: declaration order, 32-bit floats as
  // their shortest single-precision decimal (0.94).
  nlohmann::ordered_json serialize() const;
  std::string to_json_text() const;

  // The stored record (owned) or a command argument (borrowed); both read
  // by the same rules and give the same results.
  static common::Result<Preferences, std::string> deserialize(nlohmann::json&& owned);
  static common::Result<Preferences, std::string> deserialize(const nlohmann::json& borrowed);
  static common::Result<Preferences, std::string> deserialize(const nlohmann::ordered_json& borrowed);

  friend bool operator==(const Preferences&, const Preferences&) = default;
};

}  // namespace preferences
