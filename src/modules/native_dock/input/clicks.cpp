/*
 * Decides which points belong to the dock, as a test for one point and as a list of rectangles.
 * Both take the bar's vertical extent from bar_band and repeat the same conditions for the tooltip
 * and the menu rows, so a change to one must be made in the other.
 */
#include "modules/native_dock/input/clicks.h"

#include "modules/native_dock/view/view_state.h"

namespace native_dock::input {

namespace {

constexpr float kBarHeight = 80.0f, kBarMargin = 28.0f;
constexpr float kPeekBarHeight = 34.0f, kPeekMargin = 12.0f;

struct Band {
  float top, height;
};

// Measured up from the view's bottom: in a view 200 high the bar covers 92 to 172, and 154 to 188
// when peeked.
Band bar_band(bool peeked, double view_height) {
  float h = peeked ? kPeekBarHeight : kBarHeight;
  float m = peeked ? kPeekMargin : kBarMargin;
  return {static_cast<float>(view_height) - m - h, h};
}

}  // namespace

// For a tile at x = 100 with w = 50 the square runs from 136 to 154.
bool on_badge(const render::HitRect& r, float px, float py) {
  return r.x + r.w - 14 <= px && px <= r.x + r.w + 4 && r.y - 4 <= py && py <= r.y + 14;
}

bool multi_select_held(preferences::MultiSelectModifier chosen, const platform::Modifiers& m) {
  using M = preferences::MultiSelectModifier;
  switch (chosen) {
    case M::Shift: return m.shift;
    case M::Control: return m.control;
    case M::Option: return m.option;
    case M::Command: return m.command;
  }
  return false;
}

bool hit_test(const Claim& c, float x, float y) {
  const render::HitRect& bar = c.bar;
  // No width means no frame has been drawn yet.
  if (bar.w <= 0) return true;
  Band band = bar_band(c.peeked, c.view_height);
  bool in_x = bar.x <= x && x < bar.x + bar.w;
  if (in_x && band.top <= y && y < band.top + band.height) return true;
  if (!c.peeked && c.tooltip_alpha > 0.005f && in_x && 0 <= y && y < band.top) return true;
  return c.menu_open && c.menu_rects && first_containing(*c.menu_rects, x, y).has_value();
}

std::optional<std::vector<platform::WindowRect>> claimed_region(const Claim& c) {
  const render::HitRect& bar = c.bar;
  if (bar.w <= 0) return std::nullopt;
  Band band = bar_band(c.peeked, c.view_height);
  std::vector<platform::WindowRect> region{{bar.x, band.top, bar.w, band.height}};
  // Skipped when the bar touches the top, where the rectangle would have no height.
  if (!c.peeked && c.tooltip_alpha > 0.005f && band.top > 0) region.push_back({bar.x, 0, bar.w, band.top});
  if (c.menu_open && c.menu_rects) {
    for (const render::HitRect& r : *c.menu_rects) {
      if (r.w > 0 && r.h > 0) region.push_back({r.x, r.y, r.w, r.h});
    }
  }
  return region;
}

}  // namespace native_dock::input
