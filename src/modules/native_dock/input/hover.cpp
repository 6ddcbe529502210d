// Hover tracking and the tooltip's timer.

#include "modules/native_dock/input/hover.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/view/dock_view.h"

namespace native_dock {

namespace {

constexpr float kDragThreshold = 5.0f;

}  // namespace

namespace input {

std::optional<size_t> hover_after_layout(std::optional<size_t> hover, const std::vector<std::string>& old_ids,
                                         const std::vector<std::string>& new_ids, PointerPosition pointer,
                                         const std::vector<HitRect>& rects, bool off_tiles) {
  if (!pointer.inside()) return hover;
  if (auto hit = first_containing(rects, pointer.x, pointer.y)) return hit;
  if (off_tiles || !hover || *hover >= old_ids.size()) return std::nullopt;
  size_t drawn = std::min(new_ids.size(), rects.size());
  auto at = std::find(new_ids.begin(), new_ids.begin() + static_cast<std::ptrdiff_t>(drawn), old_ids[*hover]);
  if (at == new_ids.begin() + static_cast<std::ptrdiff_t>(drawn)) return std::nullopt;
  return static_cast<size_t>(at - new_ids.begin());
}

std::optional<size_t> acted_tile(float x, float y, const std::vector<HitRect>& rects, std::optional<size_t> hover) {
  if (auto hit = first_containing(rects, x, y)) return hit;
  return hover;
}

}  // namespace input

bool DockView::set_hover_locked(std::optional<size_t> next, Instant now, uint32_t delay_ms) {
  std::optional<size_t> old = state.hover;
  bool changed = (next && (!old || *old != *next)) || (!next && old);
  state.hover = next;
  if (changed) {
    state.tooltip_since = next ? std::optional<Instant>(now) : std::nullopt;
    if (state.anim.tooltip_alpha < 0.05f) state.tooltip_shown = false;
  }
  if (state.tooltip_since && !state.tooltip_shown && whole_ms(*state.tooltip_since, now) >= delay_ms) {
    state.tooltip_shown = true;
  }
  if (changed && next && !state.tooltip_shown && !state.tooltip_scheduled) {
    state.tooltip_scheduled = true;
    pending_reveal = true;
  }
  return changed;
}

void DockView::schedule_reveal(uint32_t delay_ms) {
  if (!std::exchange(pending_reveal, false)) return;
  ports.scheduler->after(std::chrono::milliseconds(delay_ms), [] {
    with_dock_state([](MainDockState& dock) { dock.view().reveal_tooltip(); });
  });
}

void DockView::handle_mouse_move(float px, float py) {
  bool peeked;
  {
    std::lock_guard lock(state_mu);
    peeked = state.peeked;
  }
  if (peeked) {
    if (ports.panel->exists()) {
      platform::ScreenRect f = ports.panel->frame();
      std::lock_guard lock(shared->anchor_mu);
      shared->anchor = platform::ScreenPoint{f.x + px, f.y + py};
    }
    with_dock_state([](MainDockState& dock) { dock.show(ShowReason::Activation); });
    return;
  }

  Instant now = ports.clock->now();
  uint32_t delay_ms = shared->preferences()->drop_zone.tooltip_delay_ms;
  bool changed = false, engaged = false;
  std::optional<Press> drag;
  {
    std::lock_guard lock(state_mu);
    if (state.press) {
      float dx = px - state.press->x, dy = py - state.press->y;
      if (std::sqrt(dx * dx + dy * dy) > kDragThreshold) {
        drag = state.press;
        state.press.reset();
      }
    }
    if (!drag) {
      bool pressed = state.press.has_value();
      state.pointer = {px, py};
      auto hit = first_containing(state.tile_rects, px, py);
      state.search_hover = state.search_rect && state.search_rect->contains(px, py);
      state.menu_hover = state.menu.is_closed() ? std::nullopt : first_containing(state.menu_rects, px, py);
      std::optional<size_t> next = state.hover;
      if (hit) {
        next = hit;
      } else if (state.menu_hover || state.search_hover) {
        next.reset();
      }
      changed = set_hover_locked(next, now, delay_ms);
      engaged = state.hover || state.menu_hover || state.search_hover || pressed;
    }
  }
  if (drag) {
    start_drag(*drag);
    return;
  }
  schedule_reveal(delay_ms);
  if (engaged) engage();
  if (!changed && last_redraw_at && whole_ms(*last_redraw_at, ports.clock->now()) <= 15) return;
  resync_and_redraw();
}

// The tooltip's mode follows the quick-look modifier, and a key pressed
// while the pointer rests on a tile moves no pointer.
void DockView::modifiers_changed() {
  if (!ports.panel->is_visible()) return;
  {
    std::lock_guard lock(state_mu);
    if (!state.hover && state.anim.tooltip_alpha <= 0.005f) return;
  }
  resync_and_redraw();
}

void DockView::reveal_tooltip() {
  uint32_t delay_ms = shared->preferences()->drop_zone.tooltip_delay_ms;
  Instant now = ports.clock->now();
  {
    std::lock_guard lock(state_mu);
    state.tooltip_scheduled = false;
    if (!state.tooltip_since || !state.hover || whole_ms(*state.tooltip_since, now) < delay_ms ||
        state.tooltip_shown) {
      return;
    }
    state.tooltip_shown = true;
  }
  resync_and_redraw();
}

}  // namespace native_dock
