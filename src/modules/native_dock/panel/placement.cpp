/*
 * Works out where a panel of a given size goes, either along an edge with a margin or centred on
 * an anchor, and keeps its origin within the visible frame. The arithmetic runs with y growing
 * upwards, so the outer function flips the screen's frame on the way in and the result on the way
 * out.
 */
#include "modules/native_dock/panel/placement.h"

#include <algorithm>
#include <cmath>

namespace native_dock::panel {

BottomUpFrame compute_panel_frame_bottom_up(const preferences::DropZoneSettings& zone,
                                            std::optional<platform::ScreenPoint> anchor, bool peeked, double W,
                                            double H, const BottomUpFrame& v) {
  const double sx = v.x, sy = v.y, sw = v.width, sh = v.height;
  const double g = peeked ? 12.0 : 28.0;
  double f = 0.5;
  if (zone.edge_alignment == activation::EdgeAlignment::Start) f = 0.0;
  if (zone.edge_alignment == activation::EdgeAlignment::End) f = 1.0;
  double x = 0, r = 0;
  if (zone.position_mode == preferences::DropZonePosition::Edge) {
    // With a frame 1000 wide and W of 400, Start gives 24, the middle 300 and End 576 from the
    // left.
    x = sx + 24.0 + std::max(sw - W - 48.0, 0.0) * f;
    // A canvas that fits gives up the margin rather than run off the right.
    if (W <= sw) x = std::min(x, sx + sw - W);
    r = std::max(zone.edge_distance_px, 0.0);
  } else {
    double lo = sx, hi = sx + sw - W;
    double A = anchor ? anchor->x - W * 0.5 : (sw * 0.5 + sx) - W * 0.5;
    // A canvas wider than the frame starts at its left edge.
    x = hi < lo ? sx : std::min(hi, std::max(lo, A));
    double B = anchor ? anchor->y : 0.5 * sh + sy;
    double C = std::max(B - sy, 0.0);
    r = sh + 20.0 - g - std::min(sh, C);
  }
  // Limits the offset to the room left over; a panel taller than the frame has none and sits at
  // its bottom.
  double y = sy + std::min(std::max(sh - H, 0.0), std::max(r, 0.0));
  return {std::floor(x), std::floor(y), W, H};
}

platform::ScreenRect compute_panel_frame(const preferences::DropZoneSettings& zone,
                                         std::optional<platform::ScreenPoint> anchor, bool peeked, double W, double H,
                                         const platform::MainScreen& screen) {
  const platform::ScreenRect& vis = screen.visible;
  // With a root height of 1000, a visible top of 25 and a height of 900, the bottom edge lies at
  // 75.
  BottomUpFrame v{vis.x, screen.root_height - (vis.y + vis.height), vis.width, vis.height};
  BottomUpFrame b = compute_panel_frame_bottom_up(zone, anchor, peeked, W, H, v);
  return {b.x, screen.root_height - b.y - H, W, H};
}

}  // namespace native_dock::panel
