#pragma once
// The engine thread's state and its one step, kept apart from the thread
// so that timed sequences test it: each event (an input event, a time-out
// or a settings change) answers the effects to carry out, in order, and
// when to wake for the next time-out (none: wait for an event).
//
// The phase follows the left button: idle, dragging once the pointer moved
// the drag distance with the button held, activated when a trigger fires,
// idle again on release. Time-outs only matter while a drag runs (the dwell
// clock) or a hide after release is pending, so only then is a wake asked.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "modules/activation/triggers.h"
#include "modules/preferences/activation_types.h"
#include "platform/activation_ports.h"
#include "platform/input.h"

namespace activation {

inline constexpr std::chrono::milliseconds kBusyWake{16};
inline constexpr std::chrono::milliseconds kHideAfterRelease{2000};
inline constexpr uint64_t kHotkeyGraceMs = 2500;

// What a step asks of the world while it runs.
struct EngineQueries {
  virtual ~EngineQueries() = default;
  virtual size_t stash_count() = 0;
  virtual bool fullscreen_app_active(Instant now) = 0;
  virtual platform::SentinelFlags sentinel() = 0;
  // Whether the dock is up, whoever showed or hid it; none when unknown.
  virtual std::optional<bool> dock_shown() { return std::nullopt; }
};

struct Effect {
  enum class Kind : uint8_t { Emit, Show, Hide, SpaceNotice, Arm };
  Kind kind = Kind::Emit;
  ActivationEvent event;               // Emit
  std::optional<uint64_t> grace_ms;    // Show: custom auto-hide grace
  double x = 0, y = 0;                 // Show: the cursor
  bool armed = false;                  // Arm

  friend bool operator==(const Effect&, const Effect&) = default;
};

struct EngineSettings {
  ActivationConfig config;
  std::string toggle_hotkey;
};

struct Timeout {};
using EngineEvent = std::variant<platform::InputEvent, Timeout, EngineSettings>;

struct StepResult {
  std::vector<Effect> effects;
  std::optional<Instant> wake;
};

class EngineState {
 public:
  EngineState(EngineSettings settings, ScreenBounds bounds, bool has_dock);

  StepResult step(const EngineEvent& event, Instant now, EngineQueries& queries);

  ActivationPhase phase() const { return phase_; }
  bool shown_by_engine() const { return shown_by_engine_; }
  const platform::KeySet& pressed() const { return pressed_; }

 private:
  void apply_settings(const EngineSettings& settings);
  void evaluate_hotkey(std::vector<Effect>& out, std::optional<bool> dock_up);
  ActivationPhase dispatch(const platform::InputEvent& e, Instant now);
  bool fire_triggers(Instant now, EngineQueries& queries, std::vector<Effect>& out);

  ActivationConfig config_;
  ScreenBounds bounds_;
  bool has_dock_;
  std::vector<std::unique_ptr<Trigger>> triggers_;
  std::vector<platform::InputKey> hotkey_;
  platform::KeySet pressed_;
  bool hotkey_latched_ = false;
  bool button_down_ = false;
  double origin_x_ = 0, origin_y_ = 0;  // where the button went down
  double cursor_x_ = 0, cursor_y_ = 0;
  ActivationPhase phase_ = ActivationPhase::Idle;
  ActivationPhase last_emitted_ = ActivationPhase::Idle;
  bool shown_by_engine_ = false;
  std::optional<Instant> release_at_;
};

}  // namespace activation
