#include "modules/native_dock/panel/main_dock_state.h"

#include <algorithm>
#include <cmath>

#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/input/hover.h"

namespace native_dock {

namespace {

using preferences::HideBehavior;

theme::Rgb to_rgb(platform::AccentColour c) { return {c.r, c.g, c.b}; }

}  // namespace

std::unique_ptr<MainDockState> MainDockState::create(std::shared_ptr<Shared> shared, platform::Ports ports) {
  if (!ports.main->is_main_thread()) return nullptr;
  std::unique_ptr<MainDockState> dock(new MainDockState(std::move(shared), std::move(ports)));
  dock->font_ = render::find_dock_font();
  dock->palette_ = dock->resolve_palette();
  dock->view_ = std::make_unique<DockView>(dock->shared_, dock->ports_, dock->font_, dock->palette_);
  DockView* view = dock->view_.get();
  if (!dock->ports_.panel->create([view](const platform::PanelPort::Blit& blit) { view->draw_rect(blit); })) {
    return nullptr;
  }
  dock->ports_.panel->set_events(view);
  return dock;
}

MainDockState::~MainDockState() = default;

theme::DockPalette MainDockState::resolve_palette() {
  bool dark = true;
  theme::Rgb accent = theme::kDefaultAccent;
  if (ports_.main->is_main_thread()) {
    dark = ports_.panel->system_is_dark();
    if (auto a = ports_.panel->system_accent()) accent = to_rgb(*a);
  }
  auto prefs = shared_->preferences();
  const auto& g = prefs->general;
  if (g.custom_accent) accent = {(*g.custom_accent)[0], (*g.custom_accent)[1], (*g.custom_accent)[2]};
  std::optional<theme::Rgb> tint;
  if (g.custom_tint) tint = theme::Rgb{(*g.custom_tint)[0], (*g.custom_tint)[1], (*g.custom_tint)[2]};
  return theme::resolve(g.theme, dark, accent, tint, g.background_opacity, g.custom_tint_strength);
}

void MainDockState::show(ShowReason reason) {
  refresh_theme();
  shared_->shown = true;
  DockView& v = *view_;
  v.show_reason = reason;
  v.autohide_armed_at.reset();
  v.autohide_delay.reset();
  v.engagement = EngagementLevel::Shown;
  bool was_peeked;
  {
    std::lock_guard lock(v.state_mu);
    was_peeked = v.state.peeked;
    v.state.peeked = false;
  }
  if (was_peeked) {
    v.peek_exit_at = ports_.clock->now();
  } else {
    v.peek_exit_at.reset();
  }
  bool reduced = shared_->preferences()->general.reduced_motion;
  Instant now = ports_.clock->now();
  {
    std::lock_guard lock(v.state_mu);
    auto& anim = v.state.anim;
    if (!was_peeked && !reduced) anim.show_pulse_at = now;
    if (was_peeked || reduced) {
      anim.set_shown();
    } else if (!(anim.reveal_progress(now) >= 0.999f && anim.phase == animation::RevealPhase::Shown)) {
      anim.start_reveal(now);
    }
  }
  render();
  ports_.panel->set_alpha(1.0);
  ports_.panel->order_front();
}

void MainDockState::hide() {
  shared_->shown = false;
  auto prefs = shared_->preferences();
  DockView& v = *view_;
  if (prefs->drop_zone.hide_behavior == HideBehavior::Peek) {
    collapse_to_pill();
    return;
  }
  {
    std::lock_guard lock(v.state_mu);
    v.state.peeked = false;
  }
  bool reduced = prefs->general.reduced_motion;
  Instant now = ports_.clock->now();
  uint64_t fade_ms = 0;
  {
    std::unique_lock lock(v.state_mu);
    auto& anim = v.state.anim;
    if (reduced) {
      anim.set_hidden();
      lock.unlock();
      ports_.panel->order_out();
      return;
    }
    float p = anim.reveal_progress(now);
    if (p <= 0.001f && anim.phase == animation::RevealPhase::Hidden) {
      lock.unlock();
      ports_.panel->order_out();
      return;
    }
    anim.phase = animation::RevealPhase::Hiding;
    anim.reveal_started_at = now;
    anim.reveal_from = p;
    fade_ms = static_cast<uint64_t>(std::clamp(p, 0.0f, 1.0f) * 130.0f);
    if (fade_ms < 101) fade_ms = 100;
  }
  ports_.scheduler->after(std::chrono::milliseconds(fade_ms + 20), [] {
    with_dock_state([](MainDockState& dock) { dock.finish_dismiss(); });
  });
  render();
}

void MainDockState::finish_dismiss() {
  DockView& v = *view_;
  {
    std::lock_guard lock(v.state_mu);
    auto phase = v.state.anim.phase;
    if (phase == animation::RevealPhase::Revealing || phase == animation::RevealPhase::Shown) return;
    v.state.anim.set_hidden();
  }
  ports_.panel->order_out();
}

void MainDockState::render() {
  DockView& v = *view_;
  platform::MainScreen screen = v.fit_to_screen();
  v.advance_animation();
  bool peeked;
  {
    std::lock_guard lock(v.state_mu);
    peeked = v.state.peeked;
  }
  std::pair<double, double> size;
  {
    std::lock_guard lock(v.state_mu);
    size = panel::render_canvas_size(*shared_, font_.get(), palette_, v.state, ports_.panel->modifiers(),
                                     ports_.clock->now());
  }
  platform::PanelPort& panel = *ports_.panel;
  platform::ScreenRect next = place_panel(*shared_, screen, peeked, size.first, size.second);
  platform::ScreenRect cur = panel.frame();
  auto off = [](double a, double b) { return std::fabs(a - b) > 0.5; };
  if (off(next.x, cur.x) || off(next.y, cur.y) || off(next.width, cur.width) || off(next.height, cur.height)) {
    v.move_panel(cur, next);
  } else {
    panel.request_draw();
  }
}

void MainDockState::refresh_theme() {
  palette_ = resolve_palette();
  DockView& v = *view_;
  v.palette = palette_;
  HideBehavior behaviour = shared_->preferences()->drop_zone.hide_behavior;
  ports_.sentinel->update_sentinel();
  bool visible = ports_.panel->is_visible();
  bool peeked;
  {
    std::lock_guard lock(v.state_mu);
    peeked = v.state.peeked;
  }
  if (behaviour == HideBehavior::AutoHide) {
    if (!peeked) return;
    {
      std::lock_guard lock(v.state_mu);
      v.state.peeked = false;
    }
    ports_.panel->order_out();
    return;
  }
  if (!visible) collapse_to_pill();
}

void MainDockState::collapse_to_pill() {
  shared_->shown = false;
  {
    std::lock_guard lock(view_->state_mu);
    view_->state.peeked = true;
    view_->state.anim.set_shown();
  }
  render();
  ports_.panel->set_alpha(1.0);
  ports_.panel->order_front();
}

void MainDockState::handle_space_pressed() {
  bool visible = ports_.panel->is_visible();
  size_t index;
  {
    std::lock_guard lock(view_->state_mu);
    const auto& s = view_->state;
    if (!visible || s.peeked || !s.hover) return;
    // The tile drawn under a resting pointer, else the hovered one.
    index = s.pointer.inside() ? *input::acted_tile(s.pointer.x, s.pointer.y, s.tile_rects, s.hover) : *s.hover;
  }
  auto items = shared_->stash->items();
  if (index < items->size()) ports_.host->emit(kQuickPreviewEvent, (*items)[index].id);
}

void MainDockState::anim_tick() {
  view_->clear_tick_pending();
  render();
}

}  // namespace native_dock
