/*
 * Routes each pointer or timer event to one handler, which edits the next state in place and
 * appends effects in the order they must run. Clicks open menus, record presses and resolve menu
 * rows; moves turn a press into a drag and keep the hover current. Timers are never cancelled
 * here: an effect asks for one, and when it fires the handler checks the stored instants to see
 * whether it still matters. Tile and row numbers are indexes from the last frame, so they are
 * checked against the current items before an item is read.
 */
#include "modules/native_dock/model/step.h"

#include <algorithm>
#include <cmath>

#include "modules/native_dock/input/autohide.h"
#include "modules/native_dock/input/clicks.h"
#include "modules/native_dock/input/hover.h"
#include "modules/native_dock/menu/menu.h"

namespace native_dock::model {

namespace {

using namespace std::chrono_literals;
using render::OpenMenu;
using K = Effect::Kind;

constexpr auto kDefaultGrace = 450ms;

Effect effect(K kind) { return Effect{kind, {}, 0, 0, 0, {}, {}}; }
Effect with_text(K kind, std::string text) {
  Effect e = effect(kind);
  e.text = std::move(text);
  return e;
}
Effect with_index(K kind, size_t index) {
  Effect e = effect(kind);
  e.index = index;
  return e;
}
Effect after(K kind, std::chrono::nanoseconds delay) {
  Effect e = effect(kind);
  e.delay = delay;
  return e;
}

// An absent instant is never within the period, and the end is exclusive: with a 600 ms period,
// 599 ms counts and 600 ms does not.
bool within(const std::optional<Instant>& at, std::chrono::nanoseconds d, Instant now) {
  return at && now - *at < d;
}

// Without preferences the delay is 0, so a tooltip is due as soon as a tile is hovered.
uint32_t tooltip_delay(const Snapshot& w) { return w.prefs ? w.prefs->drop_zone.tooltip_delay_ms : 0; }

const std::vector<stash::StashItem>& items_of(const Snapshot& w) {
  // Static, so the returned reference stays valid when the snapshot has no list.
  static const std::vector<stash::StashItem> kNone;
  return w.items ? *w.items : kNone;
}

// A left single click on the hovered tile i (menus closed).
void tile_click(Step& out, size_t i, float px, float py, const Snapshot& w) {
  Interaction& s = out.next;
  const auto& items = items_of(w);
  // A tile with no item behind it still records the press, so it can start a drag, but there is
  // nothing to select.
  if (i >= items.size()) {
    s.press = Press{i, px, py};
    return;
  }
  const auto& item = items[i];
  if (w.multi_select_held) {
    out.effects.push_back(with_text(K::ToggleSelection, item.id));
    out.effects.push_back(effect(K::Redraw));
    return;
  }
  bool any_selected = std::any_of(items.begin(), items.end(), [](const auto& it) { return it.selected; });
  // Pressing an unselected tile drops the selection of the others, while pressing a selected one
  // keeps it, so the group is still selected if a drag follows.
  if (!item.selected && any_selected) out.effects.push_back(effect(K::ClearSelection));
  // An item being converted gets no press, and without a press move() cannot start a drag.
  if (!w.converting.contains(item.id)) s.press = Press{i, px, py};
}

void click(Step& out, const ButtonDown& e, const Layout& l, const Snapshot& w) {
  Interaction& s = out.next;
  const float px = e.x, py = e.y;
  // Set ahead of every branch, so even a click that hits nothing counts as engagement when exit()
  // picks its grace.
  s.autohide.engagement = EngagementLevel::Engaged;
  const auto& tiles = *l.tile_rects;

  if (e.right) {
    // A right click toggles: with a menu open it only closes it, wherever it lands.
    if (s.menu.is_closed()) {
      auto tile = first_containing(tiles, px, py);
      s.menu = tile ? OpenMenu::item(*tile) : OpenMenu::dock();
    } else {
      s.menu = OpenMenu::closed();
    }
    s.menu_expanded = false;
    out.effects.push_back(effect(K::Redraw));
    return;
  }

  const auto& items = items_of(w);
  if (e.clicks > 1) {
    auto tile = first_containing(tiles, px, py);
    if (!tile || *tile >= items.size()) return;
    const auto& item = items[*tile];
    // The staged copy is preferred to the original path; an item with neither opens nothing.
    auto file = item.staged_path ? item.staged_path : item.path;
    if (file) out.effects.push_back(with_text(K::OpenFile, *file));
    return;
  }

  if (s.menu.is_closed()) {
    if (l.search_rect && l.search_rect->contains(px, py)) {
      out.effects.push_back(effect(K::OpenSearch));
      return;
    }
    if (l.menu_button_rect.contains(px, py)) {
      s.menu = OpenMenu::dock();
      s.menu_expanded = false;
      out.effects.push_back(effect(K::Redraw));
      return;
    }
    // The tile drawn under the click, else the hovered one.
    if (auto tile = input::acted_tile(px, py, tiles, s.hover)) {
      size_t i = *tile;
      // The hover index can outlast the tile it named, so it is checked before the rectangle is
      // read.
      if (i >= tiles.size()) return;
      if (input::on_badge(tiles[i], px, py)) {
        if (i >= items.size()) return;
        s.hover.reset();
        out.effects.push_back(with_text(K::Release, items[i].id));
        out.effects.push_back(effect(K::Redraw));
        return;
      }
      tile_click(out, i, px, py, w);
      return;
    }
    // The empty bar.
    if (items.empty() && w.pending_adds == 0 && l.bar_rect.contains(px, py)) {
      out.effects.push_back(effect(K::EmptyHint));
    }
    return;
  }

  // A menu is open.
  auto row = first_containing(*l.menu_rects, px, py);
  // The More row is handled ahead of the general case because it is the one row that keeps the
  // menu open. The labels are rebuilt with the current expansion, so that the row number matches
  // the rows of that menu.
  if (s.menu.tag == OpenMenu::Tag::Item && row && w.prefs) {
    size_t i = s.menu.tile;
    if (i < items.size()) {
      auto labels = menu::build_item_menu(items[i], *w.prefs, i, items.size(), s.menu_expanded);
      if (*row < labels.size() && labels[*row] == menu::kMore) {
        s.menu_expanded = true;
        s.menu_hover.reset();
        out.effects.push_back(effect(K::Redraw));
        return;
      }
    }
  }
  // Copied before the menu is closed, since the tile and the expansion are still needed to work
  // out which label was clicked. A click outside the rows just closes the menu.
  OpenMenu was = s.menu;
  bool expanded = s.menu_expanded;
  s.menu = OpenMenu::closed();
  s.menu_expanded = false;
  if (row && was.tag == OpenMenu::Tag::Dock) {
    out.effects.push_back(with_index(K::DockRow, *row));
  } else if (row && was.tile < items.size() && w.prefs) {
    const auto& item = items[was.tile];
    auto labels = menu::build_item_menu(item, *w.prefs, was.tile, items.size(), expanded);
    if (*row < labels.size()) {
      Effect run = with_text(K::ItemRow, labels[*row]);
      run.index = was.tile;
      // The effect carries its own clone because it runs later, when the list may have changed and
      // the index alone could name another item.
      run.item = item.clone();
      out.effects.push_back(std::move(run));
    }
  }
  out.effects.push_back(effect(K::Redraw));
}

void move(Step& out, float px, float py, const Layout& l, const Snapshot& w) {
  Interaction& s = out.next;
  // While peeked, a move only asks for expansion; hover, press and pointer stay as they were.
  if (l.peeked) {
    Effect e = effect(K::ExpandPeek);
    e.x = px;
    e.y = py;
    out.effects.push_back(e);
    return;
  }
  const uint32_t delay_ms = tooltip_delay(w);
  if (s.press) {
    float dx = px - s.press->x, dy = py - s.press->y;
    // The distance must exceed the threshold: a move of (3, 4) is exactly 5 and stays a click,
    // while (4, 4) is about 5.66 and drags. Clearing the press below keeps one press from starting
    // two drags.
    if (std::sqrt(dx * dx + dy * dy) > kDragThreshold) {
      out.effects.push_back(with_index(K::StartDrag, s.press->tile));
      s.press.reset();
      return;
    }
  }
  bool pressed = s.press.has_value();
  s.pointer = {px, py};
  auto hit = first_containing(*l.tile_rects, px, py);
  s.search_hover = l.search_rect && l.search_rect->contains(px, py);
  s.menu_hover = s.menu.is_closed() ? std::nullopt : first_containing(*l.menu_rects, px, py);
  // Starts from the old hover, so crossing a gap between tiles keeps the last tile hovered. Only a
  // menu row or the search area clears it here; leaving the dock clears it in exit().
  std::optional<size_t> next = s.hover;
  if (hit) {
    next = hit;
  } else if (s.menu_hover || s.search_hover) {
    next.reset();
  }
  bool reveal = false;
  bool changed = set_hover(s, next, w.now, delay_ms, l.tooltip_alpha, reveal);
  if (reveal) out.effects.push_back(after(K::ScheduleReveal, std::chrono::milliseconds(delay_ms)));
  if (s.hover || s.menu_hover || s.search_hover || pressed) s.autohide.engagement = EngagementLevel::Engaged;
  // Moves within 15 ms of a redraw that change no hover draw nothing.
  if (!changed && w.last_redraw_at && whole_ms(*w.last_redraw_at, w.now) <= 15) return;
  out.effects.push_back(effect(K::Redraw));
}

void exit(Step& out, const Snapshot& w) {
  Interaction& s = out.next;
  s.hover.reset();
  s.menu_hover.reset();
  s.search_hover = false;
  s.tooltip_shown = false;
  s.tooltip_scheduled = false;
  s.pointer = PointerPosition{};
  s.tooltip_since.reset();
  bool busy = !s.menu.is_closed() || s.press.has_value() || w.pending_adds != 0;
  // A countdown is armed only for a dock shown by activation, and not just after a peek exit, when
  // the pointer may not have settled. The instant and delay are stored so that autohide_check can
  // judge the timer when it fires.
  if (!busy && !within(w.peek_exit_at, kPeekGrace, w.now) && s.autohide.show_reason == ShowReason::Activation) {
    auto grace = input::exit_grace(s.autohide.engagement);
    s.autohide.armed_at = w.now;
    s.autohide.delay = grace;
    out.effects.push_back(after(K::ScheduleAutohide, grace));
  }
  out.effects.push_back(effect(K::Redraw));
}

void reveal_tooltip(Step& out, const Snapshot& w) {
  Interaction& s = out.next;
  // Cleared before the checks, so a timer that comes too early or too late still lets a later
  // hover change schedule another.
  s.tooltip_scheduled = false;
  if (!s.tooltip_since || !s.hover || whole_ms(*s.tooltip_since, w.now) < tooltip_delay(w) || s.tooltip_shown) {
    return;
  }
  s.tooltip_shown = true;
  out.effects.push_back(effect(K::Redraw));
}

void autohide_check(Step& out, const Snapshot& w) {
  Interaction& s = out.next;
  // A disarmed countdown means the pointer came back after the timer was started, so the timer is
  // ignored.
  if (!s.autohide.armed_at) return;
  auto grace = s.autohide.delay.value_or(std::chrono::nanoseconds(kDefaultGrace));
  if (w.now - *s.autohide.armed_at < grace) return;
  // A recheck leaves armed_at as it is: the grace has already passed, so the next check goes
  // straight to the conditions below.
  auto recheck = [&out](std::chrono::nanoseconds d) { out.effects.push_back(after(K::ScheduleAutohide, d)); };
  if (within(w.peek_exit_at, kPeekGrace, w.now)) return recheck(kDefaultGrace);
  bool busy = !s.menu.is_closed() || s.press.has_value() || w.pending_adds != 0 || w.converting_any ||
              w.recently_added;
  if (busy) return recheck(5s);
  // Whole seconds are compared, so 4.9 s counts as 4 and still waits.
  if (w.busy_ended_at && whole_seconds(*w.busy_ended_at, w.now) < 5) return recheck(5s);
  if (w.pointer_near) return recheck(400ms);
  s.autohide.armed_at.reset();
  s.autohide.delay.reset();
  // With the reason back at Manual, a later exit arms no countdown until the reason is Activation
  // again.
  s.autohide.show_reason = ShowReason::Manual;
  out.effects.push_back(effect(K::Hide));
}

}  // namespace

bool set_hover(Interaction& s, std::optional<size_t> next, Instant now, uint32_t delay_ms, float tooltip_alpha,
               bool& reveal) {
  std::optional<size_t> old = s.hover;
  bool changed = (next && (!old || *old != *next)) || (!next && old);
  s.hover = next;
  if (changed) {
    // Restarted only on a change, so moving about inside one tile does not put off its tooltip.
    s.tooltip_since = next ? std::optional<Instant>(now) : std::nullopt;
    // A tooltip still visible, say at alpha 0.6, stays shown and passes to the next tile without a
    // new wait; one faded below 0.05 must wait out the delay again.
    if (tooltip_alpha < 0.05f) s.tooltip_shown = false;
  }
  // With a delay of 0 this shows the tooltip at once, and the timer below is not requested.
  if (s.tooltip_since && !s.tooltip_shown && whole_ms(*s.tooltip_since, now) >= delay_ms) s.tooltip_shown = true;
  if (changed && next && !s.tooltip_shown && !s.tooltip_scheduled) {
    s.tooltip_scheduled = true;
    reveal = true;
  }
  return changed;
}

Step step(const Event& event, Interaction state, const Layout& layout, const Snapshot& snapshot) {
  Step out{std::move(state), {}};
  static const std::vector<render::HitRect> kNoRects;
  // Copied so that missing rectangle lists can be replaced by an empty one; the handlers
  // dereference both pointers unchecked.
  Layout l = layout;
  if (!l.tile_rects) l.tile_rects = &kNoRects;
  if (!l.menu_rects) l.menu_rects = &kNoRects;
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ButtonDown>) {
          click(out, e, l, snapshot);
        } else if constexpr (std::is_same_v<E, ButtonUp>) {
          out.next.press.reset();
        } else if constexpr (std::is_same_v<E, Move>) {
          move(out, e.x, e.y, l, snapshot);
        } else if constexpr (std::is_same_v<E, Enter>) {
          out.next.autohide.armed_at.reset();
          out.next.autohide.delay.reset();
          // Raises the level only from Shown, so coming back does not lower an engagement already
          // reached. The move that follows may raise it further.
          if (out.next.autohide.engagement == EngagementLevel::Shown) out.next.autohide.engagement = EngagementLevel::Entered;
          move(out, e.x, e.y, l, snapshot);
        } else if constexpr (std::is_same_v<E, Exit>) {
          exit(out, snapshot);
        } else if constexpr (std::is_same_v<E, RevealTooltip>) {
          reveal_tooltip(out, snapshot);
        } else {
          // This branch takes whatever is not named above, today just AutohideCheck. A new event
          // type would land here silently unless it gets its own branch.
          autohide_check(out, snapshot);
        }
      },
      event);
  return out;
}

}  // namespace native_dock::model
