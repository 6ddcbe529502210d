#pragma once
// Value types of drag activation that the preferences also store: the
// screen edge, the trigger kinds, the edge alignment and the engine's
// settings record.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace activation {

enum class ScreenEdge : uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
inline constexpr std::array<const char*, 4> kScreenEdgeNames = {"top", "bottom", "left", "right"};

enum class ActivationTriggerKind : uint8_t { DwellEdge = 0, ClutchKey = 1 };
inline constexpr std::array<const char*, 2> kTriggerKindNames = {"dwellEdge", "clutchKey"};

// Where along its edge the dock (and the dwell zone) sits.
enum class EdgeAlignment : uint8_t { Start = 0, Center = 1, End = 2 };
inline constexpr std::array<const char*, 3> kEdgeAlignmentNames = {"start", "center", "end"};

const char* name_of(ScreenEdge edge);
const char* name_of(ActivationTriggerKind kind);
const char* name_of(EdgeAlignment alignment);

std::optional<ScreenEdge> screen_edge_from_name(std::string_view name);
std::optional<ActivationTriggerKind> trigger_kind_from_name(std::string_view name);
std::optional<EdgeAlignment> edge_alignment_from_name(std::string_view name);

// The settings one engine runs with; copied from the preferences unchanged.
struct ActivationConfig {
  std::vector<ActivationTriggerKind> enabled_triggers;
  std::string clutch_key;
  ScreenEdge dwell_edge = ScreenEdge::Bottom;
  uint64_t dwell_threshold_ms = 0;
  double drag_distance_threshold = 0.0;
  double edge_margin_px = 0.0;
  bool suppress_in_fullscreen = false;
  EdgeAlignment edge_alignment = EdgeAlignment::Center;

  friend bool operator==(const ActivationConfig&, const ActivationConfig&) = default;
};

// The area the dwell zone is measured in: top-left origin, y downward.
struct ScreenBounds {
  double min_x = 0, max_x = 1920, min_y = 0, max_y = 1080;
  friend bool operator==(const ScreenBounds&, const ScreenBounds&) = default;
};

enum class ActivationPhase : uint8_t { Idle = 0, Dragging = 1, Activated = 2 };
inline constexpr std::array<const char*, 3> kPhaseNames = {"idle", "dragging", "activated"};
const char* name_of(ActivationPhase phase);

// The payload of "activation-event"; the trigger only on "activated".
struct ActivationEvent {
  ActivationPhase phase = ActivationPhase::Idle;
  std::optional<ActivationTriggerKind> trigger;
  double cursor_x = 0, cursor_y = 0;
  friend bool operator==(const ActivationEvent&, const ActivationEvent&) = default;
};

// {"phase", "trigger" (null when absent), "cursorX", "cursorY"} in that order.
nlohmann::ordered_json to_json(const ActivationEvent& event);

}  // namespace activation
