#include "modules/native_dock/view/dock_view.h"

#include <algorithm>
#include <cmath>

#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/input/hover.h"
#include "modules/native_dock/menu/menu.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/panel/placement.h"
#include "modules/native_dock/render/kinds.h"

namespace native_dock {

namespace {

using preferences::QuickLookModifier;

float preview_height(const stash::StashItem& item) {
  using render::IconKind;
  IconKind kind = render::classify_item(item);
  if (kind == IconKind::Image) return 168.0f;
  if (kind == IconKind::Pdf || kind == IconKind::Document || kind == IconKind::Text || kind == IconKind::Code) {
    return item.preview ? 168.0f : 48.0f;
  }
  return 48.0f;
}

}  // namespace

void run_effects(Effects& effects) {
  Effects run = std::move(effects);
  effects.clear();
  for (auto& effect : run) {
    if (effect) effect();
  }
}

bool quicklook_held(QuickLookModifier chosen, const platform::Modifiers& held) {
  switch (chosen) {
    case QuickLookModifier::None: return false;
    case QuickLookModifier::Shift: return held.shift;
    case QuickLookModifier::Control: return held.control;
    case QuickLookModifier::Option: return held.option;
    case QuickLookModifier::Command: return held.command;
  }
  return false;
}

render::FrameInput frame_input(Shared& shared, const render::Font* font, const theme::DockPalette& palette,
                               ViewState& state, const platform::Modifiers& modifiers, Instant now, bool skip_reveal) {
  render::FrameInput in;
  in.items = shared.stash->items();
  auto prefs = shared.preferences();
  auto fit = render::fit_slots(in.item_count(), prefs->general.stash_slot_limit, shared.pending_adds->load(),
                               state.max_canvas_width);
  in.pending_adds = fit.pending;
  in.slot_limit = fit.slot_limit;
  in.reduced_motion = prefs->general.reduced_motion;
  in.menu_labels = menu::build_menu_labels(*in.items, state.menu, *prefs, state.menu_expanded);
  in.quicklook_held = quicklook_held(prefs->drop_zone.quicklook_modifier, modifiers);
  in.converting = shared.stash->converting_ids_snapshot();
  in.now = now;
  in.hovered_tile = state.hover;
  in.hovered_menu_row = state.menu_hover;
  in.menu = state.menu;
  in.thumbnails = shared.thumbnails.get();
  in.cache = &shared.static_cache;
  in.anim = &state.anim;
  in.font = font;
  in.palette = palette;
  in.pointer_x = state.pointer.inside() ? state.pointer.x : -9999.0f;
  in.frame_counter = state.frame_counter;
  in.overflow_hovered = state.search_hover;
  in.peek = state.peeked;
  in.skip_reveal = skip_reveal;
  return in;
}

namespace panel {

std::pair<double, double> render_canvas_size(Shared& shared, const render::Font* font,
                                             const theme::DockPalette& palette, ViewState& state,
                                             const platform::Modifiers& modifiers, Instant now) {
  render::FrameInput in = frame_input(shared, font, palette, state, modifiers, now, true);
  auto size = render::measure_frame(in);
  if (!in.peek) {
    in.settled = true;
    auto settled = render::measure_frame(in);
    size = {std::max(size.width, settled.width), std::max(size.height, settled.height)};
  }
  state.canvas_width = in.peek ? 0.0f : static_cast<float>(size.width);
  state.canvas_height = in.peek ? 0.0f : static_cast<float>(size.height);
  return {static_cast<double>(size.width), static_cast<double>(size.height)};
}

}  // namespace panel

platform::MainScreen dock_screen(Shared& shared, const platform::PanelPort& panel) {
  bool cursor = shared.preferences()->drop_zone.position_mode == preferences::DropZonePosition::Cursor;
  auto screen = panel.main_screen(cursor ? shared.anchor_copy() : std::nullopt);
  return screen ? *screen : platform::MainScreen{panel::kFallbackScreen, panel::kFallbackScreen.height};
}

platform::ScreenRect place_panel(Shared& shared, const platform::MainScreen& screen, bool peeked, double width,
                                 double height) {
  auto prefs = shared.preferences();
  auto anchor = shared.anchor_copy();
  return panel::compute_panel_frame(prefs->drop_zone, anchor, peeked, width, height, screen);
}

platform::MainScreen DockView::fit_to_screen() {
  platform::MainScreen screen = dock_screen(*shared, *ports.panel);
  std::lock_guard lock(state_mu);
  state.max_canvas_width = static_cast<float>(screen.visible.width - 2.0 * render::kScreenMargin);
  return screen;
}

DockView::DockView(std::shared_ptr<Shared> s, platform::Ports p, std::shared_ptr<render::Font> f,
                   theme::DockPalette pal)
    : shared(std::move(s)), ports(std::move(p)), font(std::move(f)), palette(pal) {}

void DockView::advance_animation() {
  Instant now = ports.clock->now();
  std::lock_guard lock(state_mu);
  // The revision before the list: a change in between shows next frame.
  const uint64_t revision = shared->stash->revision();
  auto items = shared->stash->items();
  auto prefs = shared->preferences();
  const size_t n = items->size();
  const bool reduced = prefs->general.reduced_motion;
  const bool held = quicklook_held(prefs->drop_zone.quicklook_modifier, ports.panel->modifiers());
  const uint32_t pending = shared->pending_adds->load();
  const auto fit = render::fit_slots(n, prefs->general.stash_slot_limit, pending, state.max_canvas_width);
  auto& anim = state.anim;

  bool tooltip_wanted = state.hover && state.tooltip_shown && *state.hover < n;

  // The whole list is looked at only when it changed.
  if (state.listed_revision != revision) {
    state.listed_revision = revision;
    anim.relist(n, [&items](size_t i) -> const std::string& { return (*items)[i].id; }, now);
    shared->thumbnails->retain(anim.listed);
    float tallest = animation::kTopAreaLine;
    for (const auto& item : *items) tallest = std::max(tallest, preview_height(item));
    state.tallest_preview = tallest;
  }

  render::SlotModel m = render::slot_model(n, fit.slot_limit, fit.pending);
  const size_t drawn = std::min(m.visible, n);
  state.drawn_ids.resize(drawn);
  for (size_t i = 0; i < drawn; ++i) state.drawn_ids[i] = (*items)[i].id;
  anim.begin_frame(state.drawn_ids, now);

  auto targets = render::compute_sizes_cached(shared->static_cache, m.slots, state.pointer.inside(),
                                              render::kFirstTileX, state.pointer.x);
  const size_t sized = std::min(drawn, targets.size());
  state.drawn_sizes.resize(sized);
  for (size_t i = 0; i < sized; ++i) {
    state.drawn_sizes[i].first = state.drawn_ids[i];
    state.drawn_sizes[i].second = targets[i];
  }

  if (state.hover && *state.hover < n) {
    if (!state.hovered_id) state.hovered_id.emplace();
    *state.hovered_id = (*items)[*state.hover].id;
  } else {
    state.hovered_id.reset();
  }

  if (anim.tooltip_alpha <= 0.005f) {
    expand_latch = false;
  } else if (held) {
    expand_latch = true;
  }

  bool tooltip_visible = anim.tooltip_alpha > 0.005f;
  if (n == 0 && pending == 0 && !state.hover && !tooltip_visible) {
    anim.top_area_target = 0.0f;
  } else {
    bool expanded = n > 0 && (held || expand_latch) && (state.hover || tooltip_visible);
    anim.top_area_target = expanded ? state.tallest_preview : animation::kTopAreaLine;
  }

  anim.tick(now, state.drawn_sizes, state.hovered_id, !state.menu.is_closed(), tooltip_wanted,
            state.hover.value_or(0), reduced);
}

void DockView::draw_rect(const platform::PanelPort::Blit& blit) {
  if (!ports.main->is_main_thread()) return;
  Instant now = ports.clock->now();
  uint32_t pending = shared->pending_adds->load();
  size_t converting = shared->stash->converting_ids_snapshot().size();
  if ((converting == 0 && last_converting_count != 0) || (pending == 0 && last_pending_adds != 0)) {
    busy_ended_at = now;
  }
  last_pending_adds = pending;
  last_converting_count = converting;

  uint32_t delay_ms = shared->preferences()->drop_zone.tooltip_delay_ms;
  render::FrameOutput out;
  bool hover_moved = false;
  {
    std::lock_guard lock(state_mu);
    render::FrameInput in = frame_input(*shared, font.get(), palette, state, ports.panel->modifiers(), now, false);
    in.min_width = state.canvas_width;
    in.min_height = state.canvas_height;
    out = render::build_frame(in);
    if (out.pixmap) {
      std::vector<std::string> ids;
      for (size_t i = 0; i < out.tile_rects.size() && i < in.item_count(); ++i) ids.push_back((*in.items)[i].id);
      state.tile_rects = std::move(out.tile_rects);
      state.menu_rects = std::move(out.menu_rects);
      state.menu_button_rect = out.menu_button;
      state.search_rect = out.overflow_rect;
      state.bar_rect = {out.bar_x, out.bar_y, out.bar_width, state.peeked ? 34.0f : 80.0f};
      // The tiles may have moved under a still pointer: what it is on now
      // is what the next frame shows and what a click or Space acts on.
      const PointerPosition p = state.pointer;
      if (!state.peeked && p.inside()) {
        bool search = state.search_rect && state.search_rect->contains(p.x, p.y);
        auto row = state.menu.is_closed() ? std::nullopt : first_containing(state.menu_rects, p.x, p.y);
        hover_moved = search != state.search_hover || row != state.menu_hover;
        state.search_hover = search;
        state.menu_hover = row;
        auto next = input::hover_after_layout(state.hover, state.tile_ids, ids, p, state.tile_rects, row || search);
        hover_moved = set_hover_locked(next, now, delay_ms) || hover_moved;
      }
      state.tile_ids = std::move(ids);
    }
  }
  if (!out.pixmap) return;
  schedule_reveal(delay_ms);
  if (hover_moved) {
    ports.scheduler->after(std::chrono::nanoseconds::zero(), [] {
      with_dock_state([](MainDockState& dock) { dock.view().resync_and_redraw(); });
    });
  }

  render::Pixmap& pm = *out.pixmap;
  pm.flush();
  blit(platform::PixelFrame{pm.data(), pm.width(), pm.height(), pm.stride()});
  double height = pm.height();
  shared->static_cache.give_back(std::move(pm));
  update_input_region(height);
  schedule_tick_if_needed();
}

void DockView::update_input_region(double height) {
  auto region = claimed_region(height);
  if (input_region && *input_region == region) return;
  input_region = region;
  ports.panel->set_input_region(region);
}

void DockView::on_press(float x, float y, int button, int clicks) {
  if (button == 1) handle_click(x, y, false, clicks);
  if (button == 3) handle_click(x, y, true, clicks);
}

void DockView::on_release(int button) {
  if (button == 1) mouse_up();
}

void DockView::schedule_tick_if_needed() {
  bool needed = shared->pending_adds->load() > 0;
  if (!needed) needed = shared->stash->is_converting_any();
  Instant now = ports.clock->now();
  std::optional<std::chrono::nanoseconds> delay;
  {
    std::lock_guard lock(state_mu);
    needed = needed || state.anim.is_active();
    if (!needed) {
      if (!state.anim_tick_pending) state.tick_due.reset();
      return;
    }
    state.frame_counter += 1;
    if (!state.anim_tick_pending) {
      state.anim_tick_pending = true;
      // A period after the tick before, not after this draw: one late by
      // less than a period runs at once, a chain broken for longer starts
      // anew from now.
      Instant due = now + kAnimTickDelay;
      if (state.tick_due) {
        Instant next = *state.tick_due + kAnimTickDelay;
        if (next >= now) {
          due = next;
        } else if (next + kAnimTickDelay >= now) {
          due = now;
        }
      }
      state.tick_due = due;
      delay = due - now;
    }
  }
  if (!delay) return;
  ports.scheduler->after(*delay, [] {
    with_dock_state([](MainDockState& dock) { dock.anim_tick(); });
  });
}

void DockView::clear_tick_pending() {
  std::lock_guard lock(state_mu);
  state.anim_tick_pending = false;
}

void DockView::resync_and_redraw() {
  last_redraw_at = ports.clock->now();
  platform::MainScreen screen = fit_to_screen();
  advance_animation();
  bool peeked;
  {
    std::lock_guard lock(state_mu);
    peeked = state.peeked;
  }
  std::pair<double, double> size;
  {
    std::lock_guard lock(state_mu);
    size = panel::render_canvas_size(*shared, font.get(), palette, state, ports.panel->modifiers(),
                                     ports.clock->now());
  }
  platform::PanelPort& panel = *ports.panel;
  platform::ScreenRect next = place_panel(*shared, screen, peeked, size.first, size.second);
  if (!panel.exists()) return;
  platform::ScreenRect cur = panel.frame();
  double tolerance;
  {
    std::lock_guard lock(state_mu);
    tolerance = state.anim.is_active() ? 2.0 : 0.5;
  }
  auto off = [tolerance](double a, double b) { return std::fabs(a - b) > tolerance; };
  if (off(next.x, cur.x) || off(next.y, cur.y) || off(next.width, cur.width) || off(next.height, cur.height)) {
    move_panel(cur, next);
  } else {
    panel.request_draw();
  }
}

void DockView::move_panel(const platform::ScreenRect& from, const platform::ScreenRect& to) {
  {
    // A still pointer stays where it is on the screen, so it moves in the view.
    std::lock_guard lock(state_mu);
    if (state.pointer.inside()) {
      state.pointer.x += static_cast<float>(from.x - to.x);
      state.pointer.y += static_cast<float>(from.y - to.y);
    }
  }
  ports.panel->set_frame(to);
}

}  // namespace native_dock
