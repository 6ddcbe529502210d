#include "modules/native_dock/input/autohide.h"

#include <utility>

#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/panel/main_dock_state.h"

namespace native_dock {

namespace input {

using namespace std::chrono_literals;

std::chrono::milliseconds exit_grace(EngagementLevel level) {
  switch (level) {
    case EngagementLevel::Shown: return 250ms;
    case EngagementLevel::Entered: return 400ms;
    case EngagementLevel::Engaged: return 700ms;
  }
  return 450ms;
}

bool cursor_is_near_panel(const platform::ScreenRect& f, const platform::ScreenPoint& p) {
  return f.x - 60 <= p.x && p.x <= f.x + f.width + 60 && f.y - 60 <= p.y && p.y <= f.y + f.height + 60;
}

}  // namespace input

namespace {

using namespace std::chrono_literals;

constexpr auto kPeekGrace = 600ms;

bool within(const std::optional<Instant>& at, std::chrono::nanoseconds d, Instant now) {
  return at && now - *at < d;
}

}  // namespace

void DockView::schedule_autohide_check_after(std::chrono::nanoseconds delay) {
  ports.scheduler->after(delay, [] { with_dock_state([](MainDockState& dock) { dock.maybe_autohide(); }); });
}

void DockView::mouse_entered(float x, float y) {
  autohide_armed_at.reset();
  autohide_delay.reset();
  if (engagement == EngagementLevel::Shown) engagement = EngagementLevel::Entered;
  handle_mouse_move(x, y);
}

void DockView::mouse_exited() {
  bool busy;
  {
    std::lock_guard lock(state_mu);
    state.hover.reset();
    state.menu_hover.reset();
    state.search_hover = false;
    state.tooltip_shown = false;
    state.tooltip_scheduled = false;
    state.pointer = PointerPosition{};
    state.tooltip_since.reset();
    busy = !state.menu.is_closed() || state.press.has_value() || shared->pending_adds->load() != 0;
  }
  Instant now = ports.clock->now();
  if (!busy && !within(peek_exit_at, kPeekGrace, now) && show_reason == ShowReason::Activation) {
    auto grace = input::exit_grace(engagement);
    autohide_armed_at = now;
    autohide_delay = grace;
    schedule_autohide_check_after(grace);
  }
  resync_and_redraw();
}

namespace {

constexpr auto kGrabWatchInterval = 250ms;

}  // namespace

void DockView::resync_pointer() {
  if (!ports.panel->is_visible()) return;
  auto at = ports.panel->pointer();
  if (!at) return;
  platform::ScreenRect f = ports.panel->frame();
  auto x = static_cast<float>(at->x - f.x), y = static_cast<float>(at->y - f.y);
  bool inside = 0 <= x && x < f.width && 0 <= y && y < f.height && hit_test(x, y);
  bool believed;
  {
    std::lock_guard lock(state_mu);
    believed = state.pointer.inside() || state.hover.has_value();
  }
  if (inside && believed) {
    handle_mouse_move(x, y);
  } else if (inside) {
    mouse_entered(x, y);
  } else if (believed) {
    mouse_exited();
  }
}

void DockView::on_grab(bool started) {
  if (!started) {
    grab_watch = false;
    resync_pointer();
    return;
  }
  if (std::exchange(grab_watch, true)) return;
  watch_grabbed_pointer();
}

void DockView::watch_grabbed_pointer() {
  ports.scheduler->after(kGrabWatchInterval, [] {
    with_dock_state([](MainDockState& dock) {
      DockView& v = dock.view();
      if (!v.grab_watch) return;
      if (!v.ports.panel->is_visible()) {
        v.grab_watch = false;
        return;
      }
      bool ours;
      {
        std::lock_guard lock(v.state_mu);
        ours = !v.state.drag_ids.empty();
      }
      // A drag of ours resyncs when it ends.
      if (!ours) {
        v.resync_pointer();
        std::lock_guard lock(v.state_mu);
        if (!v.state.pointer.inside()) {
          v.grab_watch = false;
          return;
        }
      }
      v.watch_grabbed_pointer();
    });
  });
}

void MainDockState::maybe_autohide() {
  DockView& v = *view_;
  if (!v.autohide_armed_at) return;
  Instant now = ports_.clock->now();
  auto grace = v.autohide_delay.value_or(std::chrono::nanoseconds(450ms));
  if (now - *v.autohide_armed_at < grace) return;
  if (within(v.peek_exit_at, kPeekGrace, now)) {
    v.schedule_autohide_check_after(450ms);
    return;
  }
  bool busy;
  {
    std::lock_guard lock(v.state_mu);
    busy = !v.state.menu.is_closed() || v.state.press.has_value() || shared_->pending_adds->load() != 0 ||
           shared_->stash->is_converting_any() || v.state.anim.has_recently_added(now);
  }
  if (busy) {
    v.schedule_autohide_check_after(5s);
    return;
  }
  if (v.busy_ended_at && whole_seconds(*v.busy_ended_at, now) < 5) {
    v.schedule_autohide_check_after(5s);
    return;
  }
  auto pointer = ports_.panel->pointer();
  if (pointer && input::cursor_is_near_panel(ports_.panel->frame(), *pointer)) {
    v.schedule_autohide_check_after(400ms);
    return;
  }
  v.autohide_armed_at.reset();
  v.autohide_delay.reset();
  v.show_reason = ShowReason::Manual;
  hide();
}

}  // namespace native_dock
