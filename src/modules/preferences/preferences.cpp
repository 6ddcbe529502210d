/*
 * Builds the activation engine's settings record from two sections of the preferences.
 */
#include "modules/preferences/preferences.h"

namespace preferences {

activation::ActivationConfig Preferences::to_activation_config() const {
  activation::ActivationConfig c;
  c.enabled_triggers = activation.enabled_triggers;
  c.clutch_key = activation.clutch_key;
  c.dwell_edge = activation.dwell_edge;
  c.dwell_threshold_ms = activation.dwell_threshold_ms;
  c.drag_distance_threshold = activation.drag_distance_threshold;
  c.edge_margin_px = activation.edge_margin_px;
  c.suppress_in_fullscreen = activation.suppress_in_fullscreen;
  // The activation section has no alignment, so the dock's is used; dwell_edge above is still the
  // activation section's own edge, not the drop zone's edge_side.
  c.edge_alignment = drop_zone.edge_alignment;
  return c;
}

}  // namespace preferences
