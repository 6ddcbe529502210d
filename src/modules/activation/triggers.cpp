/*
 * Decides when a drag should bring the dock up. Each trigger gathers its own state from the events
 * fed to it, and is_activated only reads that state, so it can be asked again on a time-out with
 * no new event. Both triggers need the dragging flag from their latest feed, and reset clears it
 * along with what they gathered.
 */
#include "modules/activation/triggers.h"

#include <algorithm>
#include <cmath>

#include "modules/activation/keys.h"

namespace activation {
namespace {

constexpr double kHalfLength = 260.0;
constexpr double kEndInset = 24.0;

}  // namespace

bool trigger_enabled(const ActivationConfig& config, ActivationTriggerKind kind) {
  return std::find(config.enabled_triggers.begin(), config.enabled_triggers.end(), kind) !=
         config.enabled_triggers.end();
}

void ClutchKeyTrigger::feed(const platform::InputEvent& event, bool dragging, Instant) {
  dragging_ = dragging;
  if (event.kind == platform::InputEvent::Kind::KeyPress) held_.set(platform::bit(event.key));
  if (event.kind == platform::InputEvent::Kind::KeyRelease) held_.reset(platform::bit(event.key));
}

bool ClutchKeyTrigger::is_activated(Instant) const {
  // Without the empty test, a clutch key that parsed to nothing would activate on every drag,
  // since all_of over no keys is true.
  if (!dragging_ || keys_.empty()) return false;
  return std::all_of(keys_.begin(), keys_.end(), [&](platform::InputKey k) { return held_.test(platform::bit(k)); });
}

void ClutchKeyTrigger::reset() {
  // A key still down from the last drag counts again only after another press event.
  held_.reset();
  dragging_ = false;
}

bool in_dwell_zone(const DwellZone& zone, double x, double y) {
  const ScreenBounds& b = zone.bounds;
  bool horizontal = zone.edge == ScreenEdge::Top || zone.edge == ScreenEdge::Bottom;
  double along = horizontal ? x : y;
  double low = horizontal ? b.min_x : b.min_y;
  double high = horizontal ? b.max_x : b.max_y;
  // On an edge running from 0 to 1920, Start centres at 284 (zone 24 to 544), Center at 960 (700
  // to 1220) and End at 1636 (1376 to 1896).
  double centre = zone.alignment == EdgeAlignment::Start    ? low + kEndInset + kHalfLength
                  : zone.alignment == EdgeAlignment::Center ? (low + high) * 0.5
                                                            : high - kEndInset - kHalfLength;
  double d = zone.margin > 0 ? zone.margin : 0.0;  // NaN compares false
  bool across = false;
  switch (zone.edge) {
    case ScreenEdge::Top: across = y <= b.min_y + d; break;
    case ScreenEdge::Bottom: across = y >= b.max_y - d; break;
    case ScreenEdge::Left: across = x <= b.min_x + d; break;
    case ScreenEdge::Right: across = x >= b.max_x - d; break;
  }
  return across && std::fabs(along - centre) <= kHalfLength;
}

void DwellEdgeTrigger::feed(const platform::InputEvent& event, bool dragging, Instant now) {
  dragging_ = dragging;
  if (event.kind != platform::InputEvent::Kind::MouseMove) return;
  if (!in_dwell_zone(zone_, event.x, event.y)) {
    // Leaving the zone clears the clock, while moves within it keep the first entry time, so the
    // pointer need not hold still.
    entered_at_.reset();
  } else if (!entered_at_) {
    entered_at_ = now;
  }
}

bool DwellEdgeTrigger::is_activated(Instant now) const {
  if (!dragging_ || !entered_at_) return false;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - *entered_at_).count();
  // The sign is tested before the cast because a negative time would turn into a huge unsigned
  // one. With a threshold of 300, 299 ms is too short and 300 ms activates.
  return ms >= 0 && static_cast<uint64_t>(ms) >= threshold_ms_;
}

void DwellEdgeTrigger::reset() {
  entered_at_.reset();
  dragging_ = false;
}

std::vector<std::unique_ptr<Trigger>> build_triggers(const ActivationConfig& config, const ScreenBounds& bounds) {
  // The order matters: the engine takes the first activated trigger, so the clutch key wins when
  // both are ready.
  std::vector<std::unique_ptr<Trigger>> list;
  if (trigger_enabled(config, ActivationTriggerKind::ClutchKey)) {
    list.push_back(std::make_unique<ClutchKeyTrigger>(parse_combination(config.clutch_key)));
  }
  if (trigger_enabled(config, ActivationTriggerKind::DwellEdge)) {
    DwellZone zone{bounds, config.dwell_edge, config.edge_alignment, config.edge_margin_px};
    list.push_back(std::make_unique<DwellEdgeTrigger>(zone, config.dwell_threshold_ms));
  }
  return list;
}

}  // namespace activation
