// The panel's signals and the timers as events of the dock's step: the
// step's state applied under the view lock, its effects run after it.

#include <fmt/format.h>

#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/input/autohide.h"
#include "modules/native_dock/input/clicks.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/view/dock_view.h"
#include "modules/notices/events.h"

namespace native_dock {

namespace {

using namespace std::chrono_literals;
using K = model::Effect::Kind;

// How long one timer of watch_grabbed_pointer() waits; each pass that still needs watching arms
// the next.
constexpr auto kGrabWatchInterval = 250ms;

}  // namespace

// Reads guarded state without locking, so the caller must hold state_mu_, as dispatch() does. The
// values are positional: their order has to match the members of model::Interaction.
model::Interaction DockView::interaction() const {
  const ViewState& s = state_;
  return {s.hover,          s.menu_hover,   s.press,   s.menu,          s.menu_expanded,     s.search_hover,
          s.pointer,        s.tooltip_since, s.tooltip_shown, s.tooltip_scheduled, main_.autohide};
}

// The write half of interaction(), under the same lock. A field carried by only one of the two
// would either never reach the step or lose what the step decided.
void DockView::apply(const model::Interaction& n) {
  ViewState& s = state_;
  s.hover = n.hover;
  s.menu_hover = n.menu_hover;
  s.press = n.press;
  s.menu = n.menu;
  s.menu_expanded = n.menu_expanded;
  s.search_hover = n.search_hover;
  s.pointer = n.pointer;
  s.tooltip_since = n.tooltip_since;
  s.tooltip_shown = n.tooltip_shown;
  s.tooltip_scheduled = n.tooltip_scheduled;
  main_.autohide = n.autohide;
}

// Gathers what the step needs from outside the view before state_mu_ is taken, so ports and stash
// are not called under it. recently_added stays unset here because it comes from guarded state;
// dispatch() fills it in.
model::Snapshot DockView::snapshot(bool with_pointer_near) {
  model::Snapshot w;
  w.now = ports_.clock->now();
  w.items = shared_->stash->items();
  w.converting = shared_->stash->converting_ids_snapshot();
  w.prefs = shared_->preferences();
  w.pending_adds = shared_->pending_adds->load();
  w.converting_any = !w.converting.empty();
  w.multi_select_held = input::multi_select_held(w.prefs->drop_zone.multi_select_modifier, ports_.panel->modifiers());
  w.busy_ended_at = main_.busy_ended_at;
  w.peek_exit_at = main_.peek_exit_at;
  w.last_redraw_at = main_.last_redraw_at;
  // Only the autohide check asks for this. Without a known pointer position the answer is false,
  // as if the pointer were far away.
  if (with_pointer_near) {
    auto pointer = ports_.panel->pointer();
    w.pointer_near = pointer && input::cursor_is_near_panel(ports_.panel->frame(), *pointer);
  }
  return w;
}

// The way every event takes: snapshot, step, apply, then effects. The result is true when the step
// asked for the dock to be hidden, which autohide_due() passes on and the other handlers drop.
bool DockView::dispatch(const model::Event& event) {
  const bool check = std::holds_alternative<model::AutohideCheck>(event);
  model::Snapshot w = snapshot(check);
  model::Step out;
  {
    // One lock spans reading the old state, stepping and applying the new one, so no other
    // handler's change can slip in between and be overwritten.
    std::lock_guard lock(state_mu_);
    w.recently_added = state_.anim.has_recently_added(w.now);
    // The layout points into the view's own rectangle lists, so it must not outlive this lock.
    model::Layout layout{&state_.tile_rects, &state_.menu_rects, state_.menu_button_rect, state_.bar_rect,
                         state_.search_rect,  state_.peeked,     state_.anim.tooltip_alpha};
    out = model::step(event, interaction(), layout, w);
    apply(out.next);
  }
  return run(out.effects);
}

// Carries the effects out in the order the step gave them. Hide is the exception: it is only
// reported, and the caller acts on it.
bool DockView::run(std::vector<model::Effect>& effects) {
  bool hide = false;
  auto& stash = shared_->stash;
  for (auto& e : effects) {
    switch (e.kind) {
      case K::Redraw: resync_and_redraw(); break;
      case K::OpenFile: ports_.host->open_file(e.text); break;
      case K::OpenSearch: ports_.host->emit(notices::kDockOpenSearch, nullptr); break;
      case K::Release: release(e.text); break;
      case K::ToggleSelection:
        stash->toggle_selection(e.text);
        emit_stash_changed();
        break;
      case K::ClearSelection:
        stash->select_all(false);
        emit_stash_changed();
        break;
      case K::EmptyHint:
        notify(notices::Notice::info(
            "Drag files onto the pill",
            "PebbleCove doesn't have a file picker -- drag files here from the file manager or any other application "
            "to add them."));
        break;
      case K::DockRow: run_dock_menu_row(e.index); break;
      // An effect that carries no item is skipped, since the row's action needs one.
      case K::ItemRow:
        if (e.item) run_item_dispatch(e.text, *e.item, e.index);
        break;
      case K::StartDrag: start_drag(e.index); break;
      case K::ExpandPeek:
        // Turns the view position into a screen anchor: a frame at (100, 40) and an effect at (12,
        // 8) give (112, 48). Without a panel the old anchor stays, and the dock is shown all the
        // same. anchor_mu is released before the dock is entered.
        if (ports_.panel->exists()) {
          platform::ScreenRect f = ports_.panel->frame();
          std::lock_guard lock(shared_->anchor_mu);
          shared_->anchor = platform::ScreenPoint{f.x + e.x, f.y + e.y};
        }
        with_dock_state([](MainDockState& dock) { dock.show(ShowReason::Activation); });
        break;
      case K::ScheduleReveal:
        // The callback keeps no pointer to this view; it looks the dock up again when it fires.
        ports_.scheduler->after(e.delay, [] {
          with_dock_state([](MainDockState& dock) { dock.view().reveal_tooltip(); });
        });
        break;
      case K::ScheduleAutohide: schedule_autohide_check_after(e.delay); break;
      case K::Hide: hide = true; break;
    }
  }
  return hide;
}

// Motion, enter and leave all clear grab_watch: the panel is getting its own events again, and the
// pending watch timer stops when it sees the flag down.
void DockView::on_motion(float x, float y) {
  main_.grab_watch = false;
  dispatch(model::Move{x, y});
}

void DockView::on_enter(float x, float y) {
  main_.grab_watch = false;
  dispatch(model::Enter{x, y});
}

void DockView::on_leave() {
  main_.grab_watch = false;
  dispatch(model::Exit{});
}

// Button 3 differs from button 1 only in the flag it sets. Other buttons dispatch nothing, and
// on_release() answers to button 1 alone.
void DockView::on_press(float x, float y, int button, int clicks) {
  if (button == 1) dispatch(model::ButtonDown{x, y, false, clicks});
  if (button == 3) dispatch(model::ButtonDown{x, y, true, clicks});
}

void DockView::on_release(int button) {
  if (button == 1) dispatch(model::ButtonUp{});
}

void DockView::reveal_tooltip() { dispatch(model::RevealTooltip{}); }

bool DockView::autohide_due() { return dispatch(model::AutohideCheck{}); }

// The tooltip's mode follows the quick-look modifier, and a key pressed
// while the pointer rests on a tile moves no pointer.
void DockView::on_modifiers_changed() {
  if (!ports_.panel->is_visible()) return;
  {
    std::lock_guard lock(state_mu_);
    // With no tile hovered and the tooltip faded to 0.005 or less, the modifier changes nothing
    // visible. The lock ends before the redraw below.
    if (!state_.hover && state_.anim.tooltip_alpha <= 0.005f) return;
  }
  resync_and_redraw();
}

void DockView::schedule_autohide_check_after(std::chrono::nanoseconds delay) {
  ports_.scheduler->after(delay, [] { with_dock_state([](MainDockState& dock) { dock.maybe_autohide(); }); });
}

bool DockView::hit_test(float x, float y) {
  double height = ports_.panel->frame().height;
  std::lock_guard lock(state_mu_);
  return input::hit_test({state_.bar_rect, state_.peeked, state_.anim.tooltip_alpha, !state_.menu.is_closed(),
                          &state_.menu_rects, height},
                         x, y);
}

// Built from the same inputs as hit_test(), so the claimed region and the hit test follow one
// state. A given view_height replaces the panel's current height.
std::optional<std::vector<platform::WindowRect>> DockView::claimed_region(std::optional<double> view_height) {
  double height = view_height.value_or(ports_.panel->frame().height);
  std::lock_guard lock(state_mu_);
  return input::claimed_region({state_.bar_rect, state_.peeked, state_.anim.tooltip_alpha, !state_.menu.is_closed(),
                                &state_.menu_rects, height});
}

// Where the pointer really is after a grab withheld its crossings: the
// enter or exit path when that differs from what the view believes, else
// a hover update there.
void DockView::resync_pointer() {
  if (!ports_.panel->is_visible()) return;
  auto at = ports_.panel->pointer();
  if (!at) return;
  platform::ScreenRect f = ports_.panel->frame();
  auto x = static_cast<float>(at->x - f.x), y = static_cast<float>(at->y - f.y);
  // The far edges are excluded: in a frame 300 wide, x = 300 is outside. hit_test() locks
  // state_mu_ itself, so it has to run before the lock below.
  bool inside = 0 <= x && x < f.width && 0 <= y && y < f.height && hit_test(x, y);
  bool believed;
  {
    std::lock_guard lock(state_mu_);
    believed = state_.pointer.inside() || state_.hover.has_value();
  }
  // When the pointer is outside and the view already believes so, nothing is dispatched.
  if (inside && believed) {
    dispatch(model::Move{x, y});
  } else if (inside) {
    dispatch(model::Enter{x, y});
  } else if (believed) {
    dispatch(model::Exit{});
  }
}

void DockView::on_grab(bool started) {
  if (!started) {
    main_.grab_watch = false;
    resync_pointer();
    return;
  }
  // A repeated start while the watch is on must not arm a second chain of timers.
  if (std::exchange(main_.grab_watch, true)) return;
  watch_grabbed_pointer();
}

// While someone else's grab holds the pointer: looks where it is until it
// is found off the panel or the panel's own events resume.
void DockView::watch_grabbed_pointer() {
  ports_.scheduler->after(kGrabWatchInterval, [] {
    with_dock_state([](MainDockState& dock) {
      DockView& v = dock.view();
      if (!v.main_.grab_watch) return;
      if (!v.ports_.panel->is_visible()) {
        v.main_.grab_watch = false;
        return;
      }
      bool ours;
      {
        std::lock_guard lock(v.state_mu_);
        ours = !v.state_.drag_ids.empty();
      }
      // A drag of ours resyncs when it ends.
      if (!ours) {
        v.resync_pointer();
        std::lock_guard lock(v.state_mu_);
        if (!v.state_.pointer.inside()) {
          v.main_.grab_watch = false;
          return;
        }
      }
      v.watch_grabbed_pointer();
    });
  });
}

}  // namespace native_dock
