/*
 * Turns input events, time-outs and settings changes into an ordered list of effects plus an
 * optional wake time. A step first learns whether the dock is up, then handles keys, then lets
 * dispatch propose the next phase and feed the triggers. The drag edges, the pending hide and the
 * trigger check follow, and they share the cursor, the phase and the release time. Nothing is
 * carried out here: outside facts come through the queries, and the caller acts on the effects.
 */
#include "modules/activation/engine_state.h"

#include <algorithm>
#include <cmath>

#include "modules/activation/keys.h"
#include "modules/activation/screen.h"

namespace activation {
namespace {

using platform::InputEvent;
using platform::InputKey;

bool modifier_held(const platform::KeySet& pressed) {
  for (InputKey k : {InputKey::ShiftLeft, InputKey::ShiftRight, InputKey::ControlLeft, InputKey::ControlRight,
                     InputKey::AltLeft, InputKey::AltRight, InputKey::MetaLeft, InputKey::MetaRight}) {
    if (pressed.test(platform::bit(k))) return true;
  }
  return false;
}

Effect emit(ActivationPhase phase, std::optional<ActivationTriggerKind> trigger, double x, double y) {
  Effect e;
  e.kind = Effect::Kind::Emit;
  e.event = {phase, trigger, x, y};
  return e;
}

Effect show(std::optional<uint64_t> grace, double x, double y) {
  Effect e;
  e.kind = Effect::Kind::Show;
  e.grace_ms = grace;
  e.x = x;
  e.y = y;
  return e;
}

Effect simple(Effect::Kind kind) {
  Effect e;
  e.kind = kind;
  return e;
}

Effect arm(bool armed) {
  Effect e;
  e.kind = Effect::Kind::Arm;
  e.armed = armed;
  return e;
}

}  // namespace

EngineState::EngineState(EngineSettings settings, ScreenBounds bounds, bool has_dock)
    : bounds_(bounds), has_dock_(has_dock) {
  apply_settings(settings);
}

// Rebuilding the triggers drops what they had gathered, so a dwell under way starts over. The
// phase, the cursor and the pressed keys live in the engine state and survive the change.
void EngineState::apply_settings(const EngineSettings& settings) {
  config_ = settings.config;
  triggers_ = build_triggers(config_, bounds_);
  hotkey_ = parse_combination(settings.toggle_hotkey);
}

void EngineState::evaluate_hotkey(std::vector<Effect>& out, std::optional<bool> dock_up) {
  // The empty test matters because all_of over no keys is true, so an unset hotkey would otherwise
  // count as held.
  bool complete = !hotkey_.empty() && pressed_.any() &&
                  std::all_of(hotkey_.begin(), hotkey_.end(), [&](InputKey k) { return pressed_.test(platform::bit(k)); });
  if (!complete) {
    hotkey_latched_ = false;
    return;
  }
  hotkey_latched_ = true;
  if (!has_dock_) return;
  // A press while the dock is up hides it, while it is hidden shows it.
  if (dock_up.value_or(shown_by_engine_)) {
    out.push_back(simple(Effect::Kind::Hide));
    shown_by_engine_ = false;
  } else {
    out.push_back(show(kHotkeyGraceMs, cursor_x_, cursor_y_));
    shown_by_engine_ = true;
    // Drops a hide still pending from an earlier drag, which would otherwise close the dock just
    // asked for.
    release_at_.reset();
  }
}

// Returns the proposed phase and leaves phase_ alone, so that step can compare old with new. With
// a threshold of 5, a move of 3 across and 4 down from the press point gives a distance of exactly
// 5 and starts a drag.
ActivationPhase EngineState::dispatch(const InputEvent& e, Instant now) {
  ActivationPhase q = phase_;
  switch (e.kind) {
    case InputEvent::Kind::MouseMove:
      cursor_x_ = e.x;
      cursor_y_ = e.y;
      if (phase_ == ActivationPhase::Idle && button_down_) {
        double distance = std::hypot(cursor_x_ - origin_x_, cursor_y_ - origin_y_);
        q = distance >= config_.drag_distance_threshold ? ActivationPhase::Dragging : ActivationPhase::Idle;
      }
      break;
    case InputEvent::Kind::ButtonPress:
      button_down_ = true;
      // The press point is the last position a move reported; the press event's own coordinates
      // are not read.
      origin_x_ = cursor_x_;
      origin_y_ = cursor_y_;
      break;
    case InputEvent::Kind::ButtonRelease:
      button_down_ = false;
      q = ActivationPhase::Idle;
      break;
    default:
      break;
  }
  // Triggers get the proposed phase, so the move that starts a drag already counts as dragging for
  // them.
  for (auto& t : triggers_) t->feed(e, q != ActivationPhase::Idle, now);
  return q;
}

bool EngineState::fire_triggers(Instant now, EngineQueries& queries, std::vector<Effect>& out) {
  // Refusing here leaves the phase at Dragging, so the check is repeated on later steps of the
  // same drag.
  if (config_.suppress_in_fullscreen && queries.fullscreen_app_active(now)) return false;
  std::optional<bool> probe;  // read once a step
  for (auto& t : triggers_) {
    if (!trigger_enabled(config_, t->kind()) || !t->is_activated(now)) continue;
    if (t->requires_drag_probe()) {
      if (!probe) {
        auto flags = queries.sentinel();
        // An inactive sentinel cannot confirm anything, so the probe then passes.
        probe = !flags.active || drag_in_progress(flags, cursor_x_, cursor_y_);
      }
      if (!*probe) continue;
    }
    if (has_dock_) out.push_back(show(std::nullopt, cursor_x_, cursor_y_));
    out.push_back(emit(ActivationPhase::Activated, t->kind(), cursor_x_, cursor_y_));
    shown_by_engine_ = true;
    release_at_.reset();
    // Setting last_emitted_ too keeps step from emitting again. Once Activated, the phase no
    // longer reaches this function, so a drag fires one trigger at most.
    phase_ = last_emitted_ = ActivationPhase::Activated;
    return true;
  }
  return false;
}

StepResult EngineState::step(const EngineEvent& event, Instant now, EngineQueries& queries) {
  StepResult result;
  auto& out = result.effects;
  ActivationPhase q = phase_;
  // The dock may have hidden itself since the engine showed it.
  std::optional<bool> dock_up = has_dock_ ? queries.dock_shown() : std::nullopt;
  if (dock_up && !*dock_up) shown_by_engine_ = false;

  if (const auto* settings = std::get_if<EngineSettings>(&event)) {
    apply_settings(*settings);
  } else if (const auto* e = std::get_if<InputEvent>(&event)) {
    // Keys and the hotkey.
    if (e->kind == InputEvent::Kind::KeyPress) {
      pressed_.set(platform::bit(e->key));
      if (phase_ == ActivationPhase::Idle && e->key == InputKey::Space && !modifier_held(pressed_) && has_dock_) {
        out.push_back(simple(Effect::Kind::SpaceNotice));
      }
      if (!hotkey_latched_) evaluate_hotkey(out, dock_up);
    } else if (e->kind == InputEvent::Kind::KeyRelease) {
      pressed_.reset(platform::bit(e->key));
      evaluate_hotkey(out, dock_up);
    } else if (!hotkey_latched_) {
      evaluate_hotkey(out, dock_up);
    }

    q = dispatch(*e, now);

    // Drag edges, judged by the phase before this step.
    if (phase_ != ActivationPhase::Idle && q == ActivationPhase::Idle) {
      out.push_back(arm(false));
      // Must come after dispatch, which has just fed the release to these triggers; the next drag
      // then starts with clean ones.
      for (auto& t : triggers_) t->reset();
      release_at_ = now;
    } else if (phase_ == ActivationPhase::Idle && q == ActivationPhase::Dragging) {
      out.push_back(arm(true));
    }
  }

  // Hide after release, while the dock the engine showed is up.
  if (shown_by_engine_) {
    if (queries.stash_count() > 0) {
      // A filled stash cancels the pending hide instead of delaying it; only another drag's end
      // sets a new release time.
      release_at_.reset();
    } else if (release_at_ && now - *release_at_ >= kHideAfterRelease) {
      release_at_.reset();
      if (has_dock_) out.push_back(simple(Effect::Kind::Hide));
      shown_by_engine_ = false;
    }
  }

  if (q != ActivationPhase::Dragging) {
    phase_ = q;
  } else {
    // The phase is set before the call because fire_triggers may raise it to Activated. If that
    // happens in the step that began the drag, no Dragging event is emitted.
    phase_ = ActivationPhase::Dragging;
    fire_triggers(now, queries, out);
  }

  if (phase_ != last_emitted_ && phase_ != ActivationPhase::Activated) {
    out.push_back(emit(phase_, std::nullopt, cursor_x_, cursor_y_));
    last_emitted_ = phase_;
  }

  if (phase_ != ActivationPhase::Idle || (shown_by_engine_ && release_at_)) result.wake = now + kBusyWake;
  return result;
}

}  // namespace activation
