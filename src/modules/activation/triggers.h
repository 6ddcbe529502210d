#pragma once
// The rules that bring the dock up during a drag: a key combination held
// (clutch key) or the pointer resting near a screen edge (dwell edge). The
// engine feeds each trigger every input event, asks whether it is
// activated, and resets them all when a drag ends.

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "modules/preferences/activation_types.h"
#include "platform/input.h"

namespace activation {

using Instant = std::chrono::steady_clock::time_point;

class Trigger {
 public:
  virtual ~Trigger() = default;
  virtual void feed(const platform::InputEvent& event, bool dragging, Instant now) = 0;
  virtual bool is_activated(Instant now) const = 0;
  virtual void reset() = 0;
  virtual ActivationTriggerKind kind() const = 0;
  // Whether the drag sentinel must confirm a file drag first.
  virtual bool requires_drag_probe() const { return true; }
};

class ClutchKeyTrigger : public Trigger {
 public:
  explicit ClutchKeyTrigger(std::vector<platform::InputKey> keys) : keys_(std::move(keys)) {}
  void feed(const platform::InputEvent& event, bool dragging, Instant now) override;
  bool is_activated(Instant now) const override;
  void reset() override;
  ActivationTriggerKind kind() const override { return ActivationTriggerKind::ClutchKey; }
  bool requires_drag_probe() const override { return false; }

 private:
  std::vector<platform::InputKey> keys_;
  platform::KeySet held_;  // its own, apart from the engine's
  bool dragging_ = false;
};

struct DwellZone {
  ScreenBounds bounds;
  ScreenEdge edge = ScreenEdge::Bottom;
  EdgeAlignment alignment = EdgeAlignment::Center;
  double margin = 0;  // depth from the edge; negative or NaN acts as 0
};

// The zone is 520 long along the edge, centred by the alignment (start and
// end keep 24 from the bounds' end), and reaches `margin` in from the edge
// with no limit beyond it. A NaN coordinate is outside.
bool in_dwell_zone(const DwellZone& zone, double x, double y);

class DwellEdgeTrigger : public Trigger {
 public:
  DwellEdgeTrigger(DwellZone zone, uint64_t threshold_ms) : zone_(zone), threshold_ms_(threshold_ms) {}
  void feed(const platform::InputEvent& event, bool dragging, Instant now) override;
  bool is_activated(Instant now) const override;
  void reset() override;
  ActivationTriggerKind kind() const override { return ActivationTriggerKind::DwellEdge; }

 private:
  DwellZone zone_;
  uint64_t threshold_ms_;
  std::optional<Instant> entered_at_;
  bool dragging_ = false;
};

// Whether the settings turn the trigger of this kind on.
bool trigger_enabled(const ActivationConfig& config, ActivationTriggerKind kind);

// Clutch key first, then dwell edge, each once at most, as enabled.
std::vector<std::unique_ptr<Trigger>> build_triggers(const ActivationConfig& config, const ScreenBounds& bounds);

}  // namespace activation
