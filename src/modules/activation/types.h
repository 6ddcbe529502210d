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

}  // namespace activation
