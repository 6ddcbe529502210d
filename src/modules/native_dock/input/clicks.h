#pragma once
// The points the dock view takes and the release badge's square. Pure.

#include <optional>
#include <vector>

#include "modules/native_dock/render/hit_rect.h"
#include "modules/preferences/preferences.h"
#include "platform/dock_ports.h"

namespace native_dock::input {

// The release badge's square around the tile's top-right corner, edges in.
bool on_badge(const render::HitRect& r, float px, float py);

// Whether the chosen multi-select modifier is held.
bool multi_select_held(preferences::MultiSelectModifier chosen, const platform::Modifiers& held);

// What of the last frame the view claims.
struct Claim {
  render::HitRect bar;
  bool peeked = false;
  float tooltip_alpha = 0.0f;
  bool menu_open = false;
  const std::vector<render::HitRect>* menu_rects = nullptr;
  double view_height = 0;
};

// The bar band, the tooltip area above it while the tooltip shows, and
// the rows of an open menu; every point before the first frame.
bool hit_test(const Claim& claim, float x, float y);
// The same as rectangles; none before the first frame.
std::optional<std::vector<platform::WindowRect>> claimed_region(const Claim& claim);

}  // namespace native_dock::input
