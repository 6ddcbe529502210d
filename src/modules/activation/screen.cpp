/*
 * Derives the engine's bounds and the sentinel's strip from the monitor layout, and tests points
 * against that strip. All of it is plain arithmetic without stored state, and the points tested
 * must use the same origin as the rectangle.
 */
#include "modules/activation/screen.h"

#include <algorithm>
#include <limits>

namespace activation {

std::optional<platform::ScreenRect> primary_work_area(const platform::ScreenLayout& layout) {
  if (!layout.primary || !layout.work_area) return std::nullopt;
  const auto& w = *layout.work_area;
  // With the primary monitor at (1920, 0) and a work area at (1920, 30), the result starts at (0,
  // 30).
  return platform::ScreenRect{w.x - layout.primary->x, w.y - layout.primary->y, w.width, w.height};
}

EngineScreen engine_screen(const platform::ScreenLayout& layout) {
  if (auto w = primary_work_area(layout)) {
    return {{w->x, w->x + w->width, w->y, w->y + w->height}, {layout.primary->x, layout.primary->y}};
  }
  if (!layout.monitors.empty()) {
    double big = std::numeric_limits<double>::max();
    // The bounds start inside out, so the first monitor replaces all four values.
    ScreenBounds b{big, -big, big, -big};
    for (const auto& m : layout.monitors) {
      b.min_x = std::min(b.min_x, m.x);
      b.max_x = std::max(b.max_x, m.x + m.width);
      b.min_y = std::min(b.min_y, m.y);
      b.max_y = std::max(b.max_y, m.y + m.height);
    }
    return {b, {0, 0}};
  }
  return {ScreenBounds{}, {0, 0}};
}

platform::ScreenRect sentinel_strip(ScreenEdge edge, std::optional<platform::ScreenRect> work_area) {
  platform::ScreenRect v = work_area.value_or(platform::ScreenRect{0, 0, 1440, 900});
  // A work area 900 high gives a thickness of 200, so a bottom strip starts at y 700.
  double th = std::clamp(v.height, 60.0, 200.0);
  double tv = std::clamp(v.width, 60.0, 200.0);
  switch (edge) {
    case ScreenEdge::Top: return {v.x, v.y, v.width, th};
    case ScreenEdge::Bottom: return {v.x, v.y + v.height - th, v.width, th};
    case ScreenEdge::Left: return {v.x, v.y, tv, v.height};
    case ScreenEdge::Right: return {v.x + v.width - tv, v.y, tv, v.height};
  }
  return v;
}

bool contains(const platform::ScreenRect& r, double x, double y) {
  // The right and bottom sides are excluded, so rectangles that touch never both contain a point.
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

bool drag_in_progress(const platform::SentinelFlags& flags, double x, double y) {
  return flags.armed && flags.file_drag && contains(flags.strip, x, y);
}

}  // namespace activation
