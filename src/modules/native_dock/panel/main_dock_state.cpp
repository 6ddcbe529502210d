/*
 * Drives the panel through its shown, fading, hidden and pill states, keeping the shared shown
 * flag, the view and the window in step. Showing and collapsing follow one order: state first,
 * then a render, then full opacity and ordering to the front. Hiding ends in the pill, a fade or
 * an immediate order-out, depending on the preferences. The palette is resolved again at each
 * show.
 */
#include "modules/native_dock/panel/main_dock_state.h"

#include "modules/native_dock/controller/main_dock.h"
#include "modules/notices/events.h"

namespace native_dock {

namespace {

using preferences::HideBehavior;

theme::Rgb to_rgb(platform::AccentColour c) { return {c.r, c.g, c.b}; }

}  // namespace

std::unique_ptr<MainDockState> MainDockState::create(std::shared_ptr<Shared> shared, platform::Ports ports) {
  if (!ports.main->is_main_thread()) return nullptr;
  // The constructor is private, which rules out make_unique. Both arguments are moved from here
  // on, so later steps go through the members.
  std::unique_ptr<MainDockState> dock(new MainDockState(std::move(shared), std::move(ports)));
  dock->font_ = render::find_dock_font();
  dock->palette_ = dock->resolve_palette();
  dock->view_ = std::make_unique<DockView>(dock->shared_, dock->ports_, dock->font_, dock->palette_);
  DockView* view = dock->view_.get();
  // The callback holds a plain pointer to the view, so the panel must not draw once this object
  // has destroyed it.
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
  // Off the main thread the system is not asked, and the dark default and default accent stand in.
  if (ports_.main->is_main_thread()) {
    dark = ports_.panel->system_is_dark();
    if (auto a = ports_.panel->system_accent()) accent = to_rgb(*a);
  }
  auto prefs = shared_->preferences();
  const auto& g = prefs->general;
  // A custom accent wins over the system's, which in turn wins over the default.
  if (g.custom_accent) accent = {(*g.custom_accent)[0], (*g.custom_accent)[1], (*g.custom_accent)[2]};
  std::optional<theme::Rgb> tint;
  if (g.custom_tint) tint = theme::Rgb{(*g.custom_tint)[0], (*g.custom_tint)[1], (*g.custom_tint)[2]};
  return theme::resolve(g.theme, dark, accent, tint, g.background_opacity, g.custom_tint_strength);
}

void MainDockState::show(ShowReason reason) {
  // Must come first: with a hide behaviour other than AutoHide and the panel not visible, it
  // collapses to the pill and clears the shown flag, which the next lines then set for the real
  // show.
  refresh_theme();
  shared_->shown = true;
  view_->begin_show(reason);
  render();
  ports_.panel->set_alpha(1.0);
  ports_.panel->order_front();
}

void MainDockState::hide() {
  shared_->shown = false;
  auto prefs = shared_->preferences();
  if (prefs->drop_zone.hide_behavior == HideBehavior::Peek) {
    collapse_to_pill();
    return;
  }
  auto fade_ms = view_->begin_fade(prefs->general.reduced_motion);
  if (!fade_ms) {
    ports_.panel->order_out();
    return;
  }
  // Runs 20 ms after the fade should end, so a 180 ms fade is finished at 200 ms. The task looks
  // the dock up again instead of capturing this, so it holds no pointer to it.
  ports_.scheduler->after(std::chrono::milliseconds(*fade_ms + 20), [] {
    with_dock_state([](MainDockState& dock) { dock.finish_dismiss(); });
  });
  render();
}

void MainDockState::finish_dismiss() {
  if (view_->end_fade()) ports_.panel->order_out();
}

void MainDockState::render() { view_->render(); }

void MainDockState::refresh_theme() {
  palette_ = resolve_palette();
  view_->set_palette(palette_);
  HideBehavior behaviour = shared_->preferences()->drop_zone.hide_behavior;
  ports_.sentinel->update_sentinel();
  bool visible = ports_.panel->is_visible();
  bool peeked = view_->peeked();
  // AutoHide has no pill, so one left from an earlier setting is removed. Any other behaviour
  // turns a panel that is not visible into the pill.
  if (behaviour == HideBehavior::AutoHide) {
    if (!peeked) return;
    view_->leave_peek();
    ports_.panel->order_out();
    return;
  }
  if (!visible) collapse_to_pill();
}

void MainDockState::collapse_to_pill() {
  shared_->shown = false;
  view_->collapse_to_pill();
  render();
  ports_.panel->set_alpha(1.0);
  ports_.panel->order_front();
}

void MainDockState::handle_space_pressed() {
  auto index = view_->space_tile(ports_.panel->is_visible());
  if (!index) return;
  auto items = shared_->stash->items();
  // The index comes from the view and the items from the stash, so the two may disagree; an index
  // past the end emits nothing.
  if (*index < items->size()) ports_.host->emit(notices::kDockQuickPreview, (*items)[*index].id);
}

void MainDockState::maybe_autohide() {
  if (view_->autohide_due()) hide();
}

void MainDockState::anim_tick() { view_->anim_tick(); }

}  // namespace native_dock
