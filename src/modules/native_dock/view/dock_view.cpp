/*
 * Measures, places and paints the dock panel and keeps its animation going. The common path is
 * place(): it steps the animation against the current stash list, measures the canvas, then either
 * moves the panel or asks it to draw. draw_rect paints the frame, records where tiles and menu
 * rows landed, rechecks what the pointer is on, and schedules a tick that leads back to place()
 * through render(). Layout, hover and animation sit in state_ under state_mu_; the panel is moved,
 * asked to draw and given its input region with that lock released.
 */
#include "modules/native_dock/view/dock_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/input/hover.h"
#include "modules/native_dock/menu/menu.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/panel/placement.h"
#include "modules/native_dock/render/kinds.h"

namespace native_dock {

namespace {

using preferences::QuickLookModifier;

// Height the item's preview asks of the top area. An image gets 168 at once, while PDFs,
// documents, text and code get it only when the item has a preview; until then, and for other
// kinds, it is 48.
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

bool quicklook_held(QuickLookModifier chosen, const platform::Modifiers& held) {
  switch (chosen) {
    case QuickLookModifier::None: return false;
    case QuickLookModifier::Shift: return held.shift;
    case QuickLookModifier::Control: return held.control;
    case QuickLookModifier::Option: return held.option;
    case QuickLookModifier::Command: return held.command;
  }
  // A value outside the listed ones counts as not held.
  return false;
}

render::FrameInput frame_input(Shared& shared, const render::Font* font, const theme::DockPalette& palette,
                               ViewState& state, const platform::Modifiers& modifiers, Instant now, bool skip_reveal,
                               stash::StashManager::Snapshot items) {
  render::FrameInput in;
  // place() hands in the list it has just animated, so that step and measurement agree; draw_rect
  // passes none and gets the list as it is when painting.
  in.items = items ? std::move(items) : shared.stash->items();
  auto prefs = shared.preferences();
  // The frame takes its pending count and slot limit from this fit, not straight from the counter
  // and the preference, because the canvas width also bounds them. advance_animation makes the
  // same fit, so tile sizes and frame speak of the same slots.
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
  // A pointer outside the view is given an x far to the left, so that no tile counts as near it.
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
                                             const platform::Modifiers& modifiers, Instant now,
                                             stash::StashManager::Snapshot items) {
  render::FrameInput in = frame_input(shared, font, palette, state, modifiers, now, true, std::move(items));
  auto size = render::measure_frame(in);
  // Cleared first, so a minimum from an earlier frame can't linger. draw_rect passes both on as
  // the least frame size, and 0 asks for none, as in the peeked state.
  state.canvas_width = state.canvas_height = 0.0f;
  if (!in.peek) {
    // Tiles growing in and the top area rising to its line are drawn
    // inside the frame a reveal leaves, so the panel is framed once.
    // Nothing the pointer does enters that frame: one that followed the
    // hover at once would move the view under a still pointer, whose
    // crossing of the stale shape would end the hover and move it back.
    in.settled = true;
    auto settled = render::measure_frame(in);
    // Each side grows on its own. With 400 by 120 now and 460 by 120 settled, the width becomes
    // 460 in both the result and canvas_width, while canvas_height stays 0.
    if (settled.width > size.width) state.canvas_width = static_cast<float>(size.width = settled.width);
    if (settled.height > size.height) state.canvas_height = static_cast<float>(size.height = settled.height);
  }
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
  platform::MainScreen screen = dock_screen(*shared_, *ports_.panel);
  std::lock_guard lock(state_mu_);
  // One margin is kept on each side. This must be set before the animation step and the
  // measurement, as both fit their slots to it.
  state_.max_canvas_width = static_cast<float>(screen.visible.width - 2.0 * render::kScreenMargin);
  return screen;
}

DockView::DockView(std::shared_ptr<Shared> s, platform::Ports p, std::shared_ptr<render::Font> f,
                   theme::DockPalette pal)
    : shared_(std::move(s)), ports_(std::move(p)), font_(std::move(f)), palette_(pal) {}

// Brings the animation to the present: takes over a changed list, derives target sizes from the
// pointer, picks the top area's target height, then ticks. It takes state_mu_ itself, so the
// caller must not hold it.
void DockView::advance_animation(const stash::StashManager::Snapshot& items, uint64_t revision) {
  Instant now = ports_.clock->now();
  std::lock_guard lock(state_mu_);
  auto prefs = shared_->preferences();
  const size_t n = items->size();
  const bool reduced = prefs->general.reduced_motion;
  const bool held = quicklook_held(prefs->drop_zone.quicklook_modifier, ports_.panel->modifiers());
  const uint32_t pending = shared_->pending_adds->load();
  const auto fit = render::fit_slots(n, prefs->general.stash_slot_limit, pending, state_.max_canvas_width);
  auto& anim = state_.anim;

  // The hover is an index and can outlast the item it meant, so it is checked against the current
  // count before use, here and below.
  bool tooltip_wanted = state_.hover && state_.tooltip_shown && *state_.hover < n;

  // The whole list is looked at only when it changed.
  if (state_.listed_revision != revision) {
    state_.listed_revision = revision;
    anim.relist(n, [&items](size_t i) -> const std::string& { return (*items)[i].id; }, now);
    shared_->thumbnails->retain(anim.listed);
    // Starts from the plain line, so an empty list still gives a usable height and no item can
    // push it lower.
    float tallest = animation::kTopAreaLine;
    for (const auto& item : *items) tallest = std::max(tallest, preview_height(item));
    state_.tallest_preview = tallest;
  }

  render::SlotModel m = render::slot_model(n, fit.slot_limit, fit.pending);
  // The slot model also covers pending adds, which have no item behind them; the cap at n keeps
  // the loop inside the list.
  const size_t drawn = std::min(m.visible, n);
  state_.drawn_ids.resize(drawn);
  for (size_t i = 0; i < drawn; ++i) state_.drawn_ids[i] = (*items)[i].id;
  anim.begin_frame(state_.drawn_ids, now);

  auto& targets = state_.targets;
  render::compute_sizes_cached(shared_->static_cache, m.slots, state_.pointer.inside(), render::kFirstTileX,
                               state_.pointer.x, targets);
  // There can be more slot sizes than drawn items. Only sizes with an item are kept, paired with
  // its id so that they stay with the item when its index changes.
  const size_t sized = std::min(drawn, targets.size());
  state_.drawn_sizes.resize(sized);
  for (size_t i = 0; i < sized; ++i) {
    state_.drawn_sizes[i].first = state_.drawn_ids[i];
    state_.drawn_sizes[i].second = targets[i];
  }

  if (state_.hover && *state_.hover < n) {
    if (!state_.hovered_id) state_.hovered_id.emplace();
    *state_.hovered_id = (*items)[*state_.hover].id;
  } else {
    state_.hovered_id.reset();
  }

  // Holding the quick-look key while the tooltip shows latches the expanded area: letting go of
  // the key does not shrink it until the tooltip has faded to 0.005 or less. The alpha read here
  // is the one from before this tick.
  if (anim.tooltip_alpha <= 0.005f) {
    main_.expand_latch = false;
  } else if (held) {
    main_.expand_latch = true;
  }

  bool tooltip_visible = anim.tooltip_alpha > 0.005f;
  // The top area closes fully only when nothing is stashed or pending and neither hover nor
  // tooltip is left.
  if (n == 0 && pending == 0 && !state_.hover && !tooltip_visible) {
    anim.top_area_target = 0.0f;
  } else {
    bool expanded = n > 0 && (held || main_.expand_latch) && (state_.hover || tooltip_visible);
    // The tallest preview of the whole list is used, not the hovered item's, so moving from tile
    // to tile leaves the target height alone.
    anim.top_area_target = expanded ? state_.tallest_preview : animation::kTopAreaLine;
  }

  anim.tick(now, state_.drawn_sizes, state_.hovered_id, !state_.menu.is_closed(), tooltip_wanted,
            state_.hover.value_or(0), reduced);
}

void DockView::draw_rect(const platform::PanelPort::Blit& blit) {
  if (!ports_.main->is_main_thread()) return;
  Instant now = ports_.clock->now();
  uint32_t pending = shared_->pending_adds->load();
  size_t converting = shared_->stash->converting_ids_snapshot().size();
  // Notes the moment either count drops to zero: pending adds going from 2 to 0 set it, from 2 to
  // 1 do not.
  if ((converting == 0 && main_.last_converting_count != 0) || (pending == 0 && main_.last_pending_adds != 0)) {
    main_.busy_ended_at = now;
  }
  main_.last_pending_adds = pending;
  main_.last_converting_count = converting;

  uint32_t delay_ms = shared_->preferences()->drop_zone.tooltip_delay_ms;
  render::FrameOutput out;
  bool hover_moved = false, reveal = false;
  {
    std::lock_guard lock(state_mu_);
    render::FrameInput in = frame_input(*shared_, font_.get(), palette_, state_, ports_.panel->modifiers(), now, false);
    in.min_width = state_.canvas_width;
    in.min_height = state_.canvas_height;
    out = render::build_frame(in);
    if (out.pixmap) {
      std::vector<std::string> ids;
      // Ids and rectangles are matched by index. The loop ends at the shorter of the two, so a
      // rectangle without an item gets no id.
      for (size_t i = 0; i < out.tile_rects.size() && i < in.item_count(); ++i) ids.push_back((*in.items)[i].id);
      state_.tile_rects = std::move(out.tile_rects);
      state_.menu_rects = std::move(out.menu_rects);
      state_.menu_button_rect = out.menu_button;
      state_.search_rect = out.overflow_rect;
      state_.bar_rect = {out.bar_x, out.bar_y, out.bar_width, state_.peeked ? 34.0f : 80.0f};
      // The tiles may have moved under a still pointer: what it is on now
      // is what the next frame shows and what a click or Space acts on.
      const PointerPosition p = state_.pointer;
      if (!state_.peeked && p.inside()) {
        bool search = state_.search_rect && state_.search_rect->contains(p.x, p.y);
        auto row = state_.menu.is_closed() ? std::nullopt : first_containing(state_.menu_rects, p.x, p.y);
        hover_moved = search != state_.search_hover || row != state_.menu_hover;
        state_.search_hover = search;
        state_.menu_hover = row;
        // A menu row or the search area under the pointer takes precedence over a tile, hence the
        // last argument.
        auto next = input::hover_after_layout(state_.hover, state_.tile_ids, ids, p, state_.tile_rects, row || search);
        model::Interaction s = interaction();
        // set_hover stands first so that it always runs; behind the || it would be skipped
        // whenever the search or row hover had already changed.
        hover_moved = model::set_hover(s, next, now, delay_ms, state_.anim.tooltip_alpha, reveal) || hover_moved;
        apply(s);
      }
      // Replaced only now, because hover_after_layout above compares the ids of the previous frame
      // with the new ones.
      state_.tile_ids = std::move(ids);
    }
  }
  if (!out.pixmap) return;
  if (reveal) {
    ports_.scheduler->after(std::chrono::milliseconds(delay_ms), [] {
      with_dock_state([](MainDockState& dock) { dock.view().reveal_tooltip(); });
    });
  }
  if (hover_moved) {
    // Put off until this draw is over, since resync_and_redraw may move the panel or ask for
    // another draw.
    ports_.scheduler->after(std::chrono::nanoseconds::zero(), [] {
      with_dock_state([](MainDockState& dock) { dock.view().resync_and_redraw(); });
    });
  }

  render::Pixmap& pm = *out.pixmap;
  pm.flush();
  // The frame only points into the pixmap, so blit has to be done with the pixels before the
  // buffer goes back to the cache. The height is read before that move as well.
  blit(platform::PixelFrame{pm.data(), pm.width(), pm.height(), pm.stride()});
  double height = pm.height();
  shared_->static_cache.give_back(std::move(pm));
  update_input_region(height);
  schedule_tick_if_needed();
}

void DockView::update_input_region(double height) {
  auto region = claimed_region(height);
  // The outer optional says whether a region was ever sent, the inner one whether there is a
  // region. So the first call always reaches the panel, even with none, and later ones only on a
  // change.
  if (input_region_ && *input_region_ == region) return;
  input_region_ = region;
  ports_.panel->set_input_region(region);
}

void DockView::schedule_tick_if_needed() {
  bool needed = shared_->pending_adds->load() > 0;
  if (!needed) needed = shared_->stash->is_converting_any();
  Instant now = ports_.clock->now();
  std::optional<std::chrono::nanoseconds> delay;
  {
    std::lock_guard lock(state_mu_);
    needed = needed || state_.anim.is_active();
    if (!needed) {
      // With a tick still outstanding its due time is kept; otherwise it is forgotten, so the next
      // animation starts a fresh rhythm.
      if (!state_.anim_tick_pending) state_.tick_due.reset();
      return;
    }
    state_.frame_counter += 1;
    // At most one tick is outstanding, however many draws happen before it fires.
    if (!state_.anim_tick_pending) {
      state_.anim_tick_pending = true;
      // A period after the tick before, not after this draw: one late by
      // less than a period runs at once, a chain broken for longer starts
      // anew from now.
      Instant due = now + kAnimTickDelay;
      // With the last tick due at 100 ms and a period of 33: at 120 the next is due at 133, so the
      // wait is 13; at 150 that is missed by less than a period and it runs at once; at 200 the
      // chain restarts with 233.
      if (state_.tick_due) {
        Instant next = *state_.tick_due + kAnimTickDelay;
        if (next >= now) {
          due = next;
        } else if (next + kAnimTickDelay >= now) {
          due = now;
        }
      }
      state_.tick_due = due;
      delay = due - now;
    }
  }
  if (!delay) return;
  ports_.scheduler->after(*delay, [] {
    with_dock_state([](MainDockState& dock) { dock.view().anim_tick(); });
  });
}

void DockView::anim_tick() {
  {
    std::lock_guard lock(state_mu_);
    // Cleared before render(), because the draw that follows arms the next tick only when none is
    // pending; left set, the animation would stop here.
    state_.anim_tick_pending = false;
  }
  render();
}

void DockView::resync_and_redraw() {
  main_.last_redraw_at = ports_.clock->now();
  place(-1.0, true);
}

void DockView::render() { place(0.5, false); }

// A negative tolerance: 2 points while animating, else half a point.
void DockView::place(double tolerance, bool check_exists) {
  platform::MainScreen screen = fit_to_screen();
  // The revision before the list: a change in between shows next time.
  const uint64_t revision = shared_->stash->revision();
  auto items = shared_->stash->items();
  advance_animation(items, revision);
  bool peeked;
  std::pair<double, double> size;
  {
    // Taken anew rather than held across the step above, which locks the same non-recursive mutex.
    // The peeked flag and the size are read together so that they belong to one state.
    std::lock_guard lock(state_mu_);
    peeked = state_.peeked;
    size = panel::render_canvas_size(*shared_, font_.get(), palette_, state_, ports_.panel->modifiers(),
                                     ports_.clock->now(), std::move(items));
    if (tolerance < 0) tolerance = state_.anim.is_active() ? 2.0 : 0.5;
  }
  platform::PanelPort& panel = *ports_.panel;
  platform::ScreenRect next = place_panel(*shared_, screen, peeked, size.first, size.second);
  // A panel that is gone is neither moved nor redrawn, though the animation has already been
  // stepped.
  if (check_exists && !panel.exists()) return;
  platform::ScreenRect cur = panel.frame();
  auto off = [tolerance](double a, double b) { return std::fabs(a - b) > tolerance; };
  // One value off by more than the tolerance is enough to move. At a tolerance of 2, a width going
  // from 400 to 401.5 is only redrawn, while 403 sets a new frame.
  if (off(next.x, cur.x) || off(next.y, cur.y) || off(next.width, cur.width) || off(next.height, cur.height)) {
    move_panel(cur, next);
  } else {
    panel.request_draw();
  }
}

void DockView::move_panel(const platform::ScreenRect& from, const platform::ScreenRect& to) {
  {
    // A still pointer stays where it is on the screen, so it moves in the view.
    std::lock_guard lock(state_mu_);
    if (state_.pointer.inside()) {
      // A panel going from x 100 to x 80 turns a pointer at 50 in the view into 70. This is done
      // before set_frame, so a draw caused by the move already sees the right position, and the
      // lock is free by then.
      state_.pointer.x += static_cast<float>(from.x - to.x);
      state_.pointer.y += static_cast<float>(from.y - to.y);
    }
  }
  ports_.panel->set_frame(to);
}

void DockView::begin_show(ShowReason reason) {
  main_.autohide.show_reason = reason;
  // Disarms whatever an earlier show left, so arm_autohide has to be called after this, not
  // before.
  main_.autohide.armed_at.reset();
  main_.autohide.delay.reset();
  main_.autohide.engagement = EngagementLevel::Shown;
  bool reduced = shared_->preferences()->general.reduced_motion;
  Instant now = ports_.clock->now();
  bool was_peeked;
  {
    std::lock_guard lock(state_mu_);
    was_peeked = std::exchange(state_.peeked, false);
    auto& anim = state_.anim;
    if (!was_peeked && !reduced) anim.show_pulse_at = now;
    // Coming out of the peeked pill, or with reduced motion, the dock stands at once. Otherwise a
    // reveal starts, unless it is already fully shown.
    if (was_peeked || reduced) {
      anim.set_shown();
    } else if (!(anim.reveal_progress(now) >= 0.999f && anim.phase == animation::RevealPhase::Shown)) {
      anim.start_reveal(now);
    }
  }
  main_.peek_exit_at = was_peeked ? std::optional<Instant>(now) : std::nullopt;
}

// The fade starts from the progress reached so far, so a hide during a reveal doesn't jump. None
// means there is nothing to wait for: reduced motion, or a dock already hidden.
std::optional<uint64_t> DockView::begin_fade(bool reduced_motion) {
  Instant now = ports_.clock->now();
  std::lock_guard lock(state_mu_);
  state_.peeked = false;
  auto& anim = state_.anim;
  if (reduced_motion) {
    anim.set_hidden();
    return std::nullopt;
  }
  float p = anim.reveal_progress(now);
  if (p <= 0.001f && anim.phase == animation::RevealPhase::Hidden) return std::nullopt;
  anim.phase = animation::RevealPhase::Hiding;
  anim.reveal_started_at = now;
  anim.reveal_from = p;
  // A full fade takes 130 ms and a partial one a share of it, but never under 100: from progress
  // 0.5 the 65 becomes 100.
  auto fade_ms = static_cast<uint64_t>(std::clamp(p, 0.0f, 1.0f) * 130.0f);
  return fade_ms < 101 ? 100 : fade_ms;
}

bool DockView::end_fade() {
  std::lock_guard lock(state_mu_);
  auto phase = state_.anim.phase;
  // A show during the fade has changed the phase, and hiding now would undo it. The caller learns
  // from false that the dock stays.
  if (phase == animation::RevealPhase::Revealing || phase == animation::RevealPhase::Shown) return false;
  state_.anim.set_hidden();
  return true;
}

void DockView::collapse_to_pill() {
  std::lock_guard lock(state_mu_);
  state_.peeked = true;
  // Ends a reveal or fade still running, so the pill is drawn at full presence.
  state_.anim.set_shown();
}

bool DockView::peeked() {
  std::lock_guard lock(state_mu_);
  return state_.peeked;
}

void DockView::leave_peek() {
  std::lock_guard lock(state_mu_);
  state_.peeked = false;
}

void DockView::arm_autohide(std::chrono::nanoseconds delay) {
  main_.autohide.armed_at = ports_.clock->now();
  main_.autohide.delay = delay;
}

std::optional<size_t> DockView::space_tile(bool visible) {
  std::lock_guard lock(state_mu_);
  const auto& s = state_;
  // The check for a hover also guards both dereferences below, as acted_tile falls back on the
  // hovered tile it is given.
  if (!visible || s.peeked || !s.hover) return std::nullopt;
  // The tile drawn under a resting pointer, else the hovered one.
  return s.pointer.inside() ? *input::acted_tile(s.pointer.x, s.pointer.y, s.tile_rects, s.hover) : *s.hover;
}

bool DockView::state_lock_free() {
  if (!state_mu_.try_lock()) return false;
  state_mu_.unlock();
  return true;
}

}  // namespace native_dock
