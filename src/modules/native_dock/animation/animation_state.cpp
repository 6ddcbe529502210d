/*
 * Moves the dock's animated values toward their targets, frame by frame. relist compares the new
 * list with the last one and marks arrivals and exits, begin_frame gives drawn ids their records,
 * and tick advances the records and the menu, tooltip and top-area values, then erases finished
 * exits. relist has to run before begin_frame for a new tile to start from zero, because the
 * arrived set carries that fact between them. The reveal and hide are not stepped: reveal_progress
 * computes them from the clock and tick only ends them.
 */
#include "modules/native_dock/animation/animation_state.h"

#include <algorithm>
#include <cmath>

namespace native_dock::animation {

namespace {

// Time constants for smoothing, in milliseconds. After one of them about 63% of the distance is
// covered, so a larger value moves more slowly.
constexpr float kTauFast = 85.0f;
constexpr float kTauSize = 115.0f;
constexpr float kTauExit = 133.0f;
// Distances at which a value counts as settled. kSettlePoints applies to sizes and heights, the
// others to values running from 0 to 1.
constexpr float kSettleUnit = 0.005f;
constexpr float kSettleHover = 0.01f;
constexpr float kSettlePoints = 0.5f;
constexpr float kSettleExit = 0.01f;

// Moves v toward target by factor a; a value within the threshold is set
// to the target exactly, so it settles and the frames stop. True when it
// was not yet settled before the step.
bool approach(float& v, float target, float a, float threshold) {
  float d = target - v;
  // The negated comparison also holds for NaN, so a NaN in v is replaced by the target instead of
  // being carried on.
  if (!(std::fabs(d) > threshold)) {
    v = target;
    return false;
  }
  v += d * a;
  // Landing here still answers true, because this step changed the value. The next call answers
  // false.
  if (!(std::fabs(target - v) > threshold)) v = target;
  return true;
}

}  // namespace

float smoothing(float dt_ms, float tau_ms) {
  // With dt 33 and tau 85 the factor is about 0.32. The exponential makes two 16 ms steps cover as
  // much as one of 32 ms, so speed does not depend on the frame rate. The cap of 120 ms keeps a
  // long pause from finishing the motion in one step: at tau 85 the factor stays below 0.76.
  return std::clamp(1.0f - std::exp(-std::min(dt_ms, 120.0f) / tau_ms), 0.0f, 1.0f);
}

void AnimationState::relist(size_t count, const std::function<const std::string&(size_t)>& id_at, Instant now) {
  std::unordered_set<std::string> next;
  next.reserve(count);
  // Arrivals not drawn since the previous relist are forgotten here. When they are drawn later
  // they start settled.
  arrived.clear();
  for (size_t i = 0; i < count; ++i) {
    const std::string& id = id_at(i);
    if (!listed.contains(id) && !items.contains(id)) {
      arrived.insert(id);
      added_at[id] = now;
    }
    next.insert(id);
  }
  // Replaced before the loop below, which tests the records against the new list.
  listed = std::move(next);
  for (auto& [id, rec] : items) {
    // A running exit keeps its start time, so further relists do not extend the 500 ms limit in
    // tick.
    if (listed.contains(id) || rec.exiting) continue;
    rec.exiting = true;
    rec.exit_started_at = now;
    rec.target_size = rec.size;
    rec.hover_amount = 0;
  }
}

// Expects each id once in drawn: a repeated id would count twice in kept and could let a record
// that is no longer drawn stay.
void AnimationState::begin_frame(const std::vector<std::string>& drawn, Instant now) {
  size_t kept = 0;
  for (const auto& id : drawn) {
    auto it = items.find(id);
    if (it != items.end()) {
      if (!it->second.exiting) ++kept;
      continue;
    }
    if (arrived.erase(id) > 0) {
      items.emplace(id, ItemAnim::fresh());
    } else {
      items.emplace(id, ItemAnim::settled());
    }
    ++kept;
  }
  size_t live = 0;
  for (const auto& [id, rec] : items) live += rec.exiting ? 0 : 1;
  // Each drawn id has a record by now, so more live records than kept ones means some are not
  // drawn. With 3 live and 2 kept, one is dropped. The search through drawn for each record runs
  // only in this case.
  if (live > kept) {
    std::erase_if(items, [&drawn](const auto& e) {
      return !e.second.exiting && std::find(drawn.begin(), drawn.end(), e.first) == drawn.end();
    });
  }
  // Arrival times go at three whole seconds, the point where has_recently_added stops counting
  // them.
  std::erase_if(added_at, [now](const auto& e) { return whole_seconds(e.second, now) >= 3; });
}

// The duration shrinks with the distance left, so an interrupted motion keeps its speed. A reveal
// from 0.4 takes 0.6 * 160 = 96 ms and stands at 0.7 after 48 ms; a hide from 0.7 takes 91 ms.
float AnimationState::reveal_progress(Instant now) const {
  switch (phase) {
    case RevealPhase::Hidden:
      return 0.0f;
    case RevealPhase::Shown:
      return 1.0f;
    case RevealPhase::Revealing: {
      // Without a start time the reveal counts as finished, so the next tick can settle the phase.
      if (!reveal_started_at) return 1.0f;
      float t = static_cast<float>(whole_ms(*reveal_started_at, now));
      float d = std::max(1.0f - reveal_from, 0.001f) * 160.0f;
      float f = d <= 0.0f ? 1.0f : t / d;
      return std::min(reveal_from + (1.0f - reveal_from) * f, 1.0f);
    }
    case RevealPhase::Hiding: {
      if (!reveal_started_at) return 0.0f;
      float t = static_cast<float>(whole_ms(*reveal_started_at, now));
      // The floor of 0.001 keeps the division below from dividing by zero when the hide starts at
      // 0.
      float d = std::max(reveal_from, 0.001f) * 130.0f;
      float f = t / d;
      return std::max(reveal_from * (1.0f - f), 0.0f);
    }
  }
  return 0.0f;
}

bool AnimationState::tick(Instant now, const std::vector<std::pair<std::string, float>>& sizes,
                          const std::optional<std::string>& hovered_id, bool menu_open, bool tooltip_wanted,
                          size_t tooltip_index, bool snap) {
  // The first tick has no earlier time to measure from and assumes 33 ms.
  float dt = 33.0f;
  if (last_tick_at) {
    // A time before the last tick counts as zero elapsed, which makes the smoothing factors 0.
    auto since = now > *last_tick_at ? now - *last_tick_at : Instant::duration::zero();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    dt = static_cast<float>((static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0);
  }
  last_tick_at = now;

  // Leaving the phase here is what lets is_active turn false after a reveal or hide. That motion
  // is not part of tick's result.
  if (phase == RevealPhase::Revealing && reveal_progress(now) >= 0.999f) {
    set_shown();
  } else if (phase == RevealPhase::Hiding && reveal_progress(now) <= 0.001f) {
    set_hidden();
  }

  float tooltip_target = 0.0f;
  // The index is replaced only while a tooltip is wanted. During the fade-out the last one stays,
  // until the alpha is at most 0.005.
  if (!menu_open && tooltip_wanted) {
    tooltip_item = tooltip_index;
    tooltip_target = 1.0f;
  }

  for (const auto& [id, size] : sizes) {
    auto it = items.find(id);
    // Exiting records take no new size, since the exit shrinks theirs directly.
    if (it == items.end() || it->second.exiting) continue;
    it->second.target_size = size;
    if (snap) it->second.size = size;
  }

  bool moved = false;
  if (snap) {
    for (auto& [id, rec] : items) {
      if (rec.exiting) {
        // Puts the exit past the 0.95 limit below, so the record is erased in this same tick.
        rec.exit = 1.0f;
        continue;
      }
      rec.appear = 1.0f;
      rec.hover_amount = hovered_id && *hovered_id == id ? 1.0f : 0.0f;
    }
    menu_progress = menu_open ? 1.0f : 0.0f;
    tooltip_alpha = tooltip_target;
    if (tooltip_target != 1.0f) tooltip_item.reset();
    top_area_height = top_area_target;
    show_pulse_at.reset();
  } else {
    float fast = smoothing(dt, kTauFast);
    float size_a = smoothing(dt, kTauSize);
    float exit_a = smoothing(dt, kTauExit);
    moved |= approach(menu_progress, menu_open ? 1.0f : 0.0f, fast, kSettleUnit);
    moved |= approach(tooltip_alpha, tooltip_target, fast, kSettleUnit);
    if (tooltip_target == 0.0f && tooltip_alpha <= 0.005f) tooltip_item.reset();
    moved |= approach(top_area_height, top_area_target, fast, kSettlePoints);
    for (auto& [id, rec] : items) {
      if (rec.exiting) {
        if (1.0f - rec.exit <= kSettleExit) {
          rec.exit = 1.0f;
        } else {
          rec.exit += (1.0f - rec.exit) * exit_a;
          moved = true;
        }
        // Shrinks by the factor that moves exit toward 1, so the tile's space closes in step with
        // its exit.
        rec.size = std::max(rec.size - rec.size * exit_a, 0.0f);
        continue;
      }
      moved |= approach(rec.appear, 1.0f, fast, kSettleUnit);
      moved |= approach(rec.size, rec.target_size, size_a, kSettlePoints);
      moved |= approach(rec.hover_amount, hovered_id && *hovered_id == id ? 1.0f : 0.0f, fast, kSettleHover);
    }
    if (show_pulse_at) {
      // Keeps the result true for the 420 ms of the pulse, even when each value is at rest.
      if (whole_ms(*show_pulse_at, now) < 420) {
        moved = true;
      } else {
        show_pulse_at.reset();
      }
    }
  }

  // With frequent frames an exit reaches 0.95 after about three time constants, near 400 ms. The
  // 500 ms limit ends it when sparse frames, each counted as at most 120 ms, leave it behind.
  std::erase_if(items, [now](const auto& e) {
    const ItemAnim& r = e.second;
    if (!r.exiting) return false;
    if (r.exit >= 0.95f) return true;
    return r.exit_started_at && now - *r.exit_started_at >= std::chrono::milliseconds(500);
  });
  return moved;
}

bool AnimationState::has_recently_added(Instant now) const {
  return std::any_of(added_at.begin(), added_at.end(),
                     [now](const auto& e) { return whole_seconds(e.second, now) <= 2; });
}

// The menu, tooltip and hover targets are arguments of tick and unknown here. A value resting at 0
// or 1 whose target has just changed is therefore not seen until a tick has moved it.
bool AnimationState::is_active() const {
  if (phase == RevealPhase::Revealing || phase == RevealPhase::Hiding) return true;
  if (show_pulse_at) return true;
  auto between = [](float v) { return v > 0.005f && v < 0.995f; };
  if (between(menu_progress) || between(tooltip_alpha)) return true;
  if (std::fabs(top_area_height - top_area_target) > 0.5f) return true;
  for (const auto& [id, r] : items) {
    if (r.exiting && r.exit < 0.95f) return true;
    if (r.appear < 0.995f) return true;
    if (std::fabs(r.target_size - r.size) > 0.5f) return true;
    if (between(r.hover_amount)) return true;
  }
  return false;
}

void AnimationState::start_reveal(Instant now) {
  // Read before the phase changes, because it depends on the old phase, start and origin. A hide
  // begun halfway through a reveal starts at 0.5 instead of jumping to 1.
  float p = reveal_progress(now);
  phase = RevealPhase::Revealing;
  reveal_started_at = now;
  reveal_from = p;
}

void AnimationState::start_hide(Instant now) {
  float p = reveal_progress(now);
  phase = RevealPhase::Hiding;
  reveal_started_at = now;
  reveal_from = p;
}

void AnimationState::set_shown() {
  phase = RevealPhase::Shown;
  reveal_started_at.reset();
  reveal_from = 1.0f;
}

void AnimationState::set_hidden() {
  phase = RevealPhase::Hidden;
  reveal_started_at.reset();
  reveal_from = 0.0f;
}

}  // namespace native_dock::animation
