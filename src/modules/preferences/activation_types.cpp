/*
 * Turns the activation enumerations into their JSON names and back, and writes an activation event
 * as JSON. Both directions use the header's name arrays, where a name's index is its enumerator's
 * value, so the two must keep the same order.
 */
#include "modules/preferences/activation_types.h"

namespace activation {
namespace {

template <class E, size_t N>
std::optional<E> from_name(const std::array<const char*, N>& names, std::string_view name) {
  // The match is exact, case included: "left" is found at index 2 and gives ScreenEdge::Left,
  // while "Left" gives nullopt.
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

const char* name_of(ScreenEdge edge) { return kScreenEdgeNames[static_cast<size_t>(edge)]; }
const char* name_of(ActivationTriggerKind kind) { return kTriggerKindNames[static_cast<size_t>(kind)]; }
const char* name_of(EdgeAlignment alignment) { return kEdgeAlignmentNames[static_cast<size_t>(alignment)]; }

const char* name_of(ActivationPhase phase) { return kPhaseNames[static_cast<size_t>(phase)]; }

nlohmann::ordered_json to_json(const ActivationEvent& event) {
  nlohmann::ordered_json out;
  out["phase"] = name_of(event.phase);
  // Both branches build an ordered_json because a conditional needs one type for the name and the
  // null.
  out["trigger"] = event.trigger ? nlohmann::ordered_json(name_of(*event.trigger)) : nlohmann::ordered_json(nullptr);
  out["cursorX"] = event.cursor_x;
  out["cursorY"] = event.cursor_y;
  return out;
}

std::optional<ScreenEdge> screen_edge_from_name(std::string_view name) {
  return from_name<ScreenEdge>(kScreenEdgeNames, name);
}
std::optional<ActivationTriggerKind> trigger_kind_from_name(std::string_view name) {
  return from_name<ActivationTriggerKind>(kTriggerKindNames, name);
}
std::optional<EdgeAlignment> edge_alignment_from_name(std::string_view name) {
  return from_name<EdgeAlignment>(kEdgeAlignmentNames, name);
}

}  // namespace activation
