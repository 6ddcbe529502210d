// Clicks on the dock and the points the view takes.

#include <algorithm>

#include "modules/native_dock/input/hover.h"
#include "modules/native_dock/menu/menu.h"
#include "modules/native_dock/view/dock_view.h"

namespace native_dock {

namespace {

constexpr float kBarHeight = 80.0f, kBarMargin = 28.0f;
constexpr float kPeekBarHeight = 34.0f, kPeekMargin = 12.0f;

bool held(preferences::MultiSelectModifier chosen, const platform::Modifiers& m) {
  using M = preferences::MultiSelectModifier;
  switch (chosen) {
    case M::Shift: return m.shift;
    case M::Control: return m.control;
    case M::Option: return m.option;
    case M::Command: return m.command;
  }
  return false;
}

// The release badge's square around the tile's top-right corner, edges in.
bool on_badge(const HitRect& r, float px, float py) {
  return r.x + r.w - 14 <= px && px <= r.x + r.w + 4 && r.y - 4 <= py && py <= r.y + 14;
}

struct Band {
  float top, height;
};

Band bar_band(bool peeked, double view_height) {
  float h = peeked ? kPeekBarHeight : kBarHeight;
  float m = peeked ? kPeekMargin : kBarMargin;
  return {static_cast<float>(view_height) - m - h, h};
}

}  // namespace

bool DockView::hit_test(float x, float y) {
  double height = ports.panel->frame().height;
  std::lock_guard lock(state_mu);
  const HitRect& bar = state.bar_rect;
  if (bar.w <= 0) return true;
  Band band = bar_band(state.peeked, height);
  bool in_x = bar.x <= x && x < bar.x + bar.w;
  if (in_x && band.top <= y && y < band.top + band.height) return true;
  if (!state.peeked && state.anim.tooltip_alpha > 0.005f && in_x && 0 <= y && y < band.top) return true;
  return !state.menu.is_closed() && first_containing(state.menu_rects, x, y).has_value();
}

std::optional<std::vector<platform::WindowRect>> DockView::claimed_region(std::optional<double> view_height) {
  double height = view_height.value_or(ports.panel->frame().height);
  std::lock_guard lock(state_mu);
  const HitRect& bar = state.bar_rect;
  if (bar.w <= 0) return std::nullopt;
  Band band = bar_band(state.peeked, height);
  std::vector<platform::WindowRect> region{{bar.x, band.top, bar.w, band.height}};
  if (!state.peeked && state.anim.tooltip_alpha > 0.005f && band.top > 0) {
    region.push_back({bar.x, 0, bar.w, band.top});
  }
  if (!state.menu.is_closed()) {
    for (const HitRect& r : state.menu_rects) {
      if (r.w > 0 && r.h > 0) region.push_back({r.x, r.y, r.w, r.h});
    }
  }
  return region;
}

void DockView::mouse_up() {
  std::lock_guard lock(state_mu);
  state.press.reset();
}

void DockView::handle_click(float px, float py, bool right, int clicks) {
  engage();
  Effects effects;
  auto redraw = [this] { resync_and_redraw(); };
  auto stash = shared->stash;
  std::unique_lock lock(state_mu);

  if (right) {
    if (state.menu.is_closed()) {
      auto tile = first_containing(state.tile_rects, px, py);
      state.menu = tile ? OpenMenu::item(*tile) : OpenMenu::dock();
    } else {
      state.menu = OpenMenu::closed();
    }
    state.menu_expanded = false;
    lock.unlock();
    redraw();
    return;
  }

  if (clicks > 1) {
    auto tile = first_containing(state.tile_rects, px, py);
    lock.unlock();
    if (!tile) return;
    auto items = stash->items();
    if (*tile >= items->size()) return;
    const auto& item = (*items)[*tile];
    auto file = item.staged_path ? item.staged_path : item.path;
    if (file) ports.host->open_file(*file);
    return;
  }

  if (state.menu.is_closed()) {
    if (state.search_rect && state.search_rect->contains(px, py)) {
      lock.unlock();
      ports.host->emit("dock-open-search", nullptr);
      return;
    }
    if (state.menu_button_rect.contains(px, py)) {
      state.menu = OpenMenu::dock();
      state.menu_expanded = false;
      lock.unlock();
      redraw();
      return;
    }
    // The tile drawn under the click, else the hovered one.
    if (auto tile = input::acted_tile(px, py, state.tile_rects, state.hover)) {
      size_t i = *tile;
      if (i >= state.tile_rects.size()) return;
      auto items = stash->items();
      if (on_badge(state.tile_rects[i], px, py)) {
        if (i >= items->size()) return;
        std::string id = (*items)[i].id;
        state.hover.reset();
        lock.unlock();
        release(id);
        redraw();
        return;
      }
      auto prefs = shared->preferences();
      bool multi = held(prefs->drop_zone.multi_select_modifier, ports.panel->modifiers());
      if (i >= items->size()) {
        state.press = Press{i, px, py};
        return;
      }
      const auto& item = (*items)[i];
      bool converting = stash->is_converting(item.id);
      if (multi) {
        lock.unlock();
        stash->toggle_selection(item.id);
        emit_stash_changed();
        redraw();
        return;
      }
      bool any_selected = std::any_of(items->begin(), items->end(), [](const auto& it) { return it.selected; });
      if (!item.selected && any_selected) {
        effects.push_back([this, stash] {
          stash->select_all(false);
          emit_stash_changed();
        });
      }
      if (!converting) state.press = Press{i, px, py};
      lock.unlock();
      run_effects(effects);
      return;
    }
    // The empty bar.
    size_t count = stash->items()->size();
    uint32_t pending = shared->pending_adds->load();
    bool inside = state.bar_rect.contains(px, py);
    lock.unlock();
    if (count == 0 && pending == 0 && inside) {
      notify(notices::Notice::info(
          "Drag files onto the pill",
          "PebbleCove doesn't have a file picker -- drag files here from the file manager or any other application to "
          "add them."));
    }
    return;
  }

  // A menu is open.
  auto row = first_containing(state.menu_rects, px, py);
  auto prefs = shared->preferences();
  if (state.menu.tag == OpenMenu::Tag::Item) {
    auto items = stash->items();
    size_t i = state.menu.tile;
    if (i < items->size() && row) {
      auto labels = menu::build_item_menu((*items)[i], *prefs, i, items->size(), state.menu_expanded);
      if (*row < labels.size() && labels[*row] == menu::kMore) {
        state.menu_expanded = true;
        state.menu_hover.reset();
        lock.unlock();
        redraw();
        return;
      }
    }
  }
  OpenMenu was = state.menu;
  bool expanded = state.menu_expanded;
  state.menu = OpenMenu::closed();
  state.menu_expanded = false;
  lock.unlock();
  if (!row) {
    redraw();
    return;
  }
  if (was.tag == OpenMenu::Tag::Dock) {
    run_dock_menu_row(*row);
    redraw();
    return;
  }
  auto items = stash->items();
  if (was.tile >= items->size()) {
    redraw();
    return;
  }
  stash::StashItem item = (*items)[was.tile].clone();
  auto labels = menu::build_item_menu(item, *prefs, was.tile, items->size(), expanded);
  if (*row < labels.size()) run_item_dispatch(labels[*row], item, was.tile);
  redraw();
}

}  // namespace native_dock
