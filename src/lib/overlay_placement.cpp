/*
 * Computes the overlay's top-left corner in physical pixels, scaling its size and margin before
 * subtracting them from the monitor's right edge.
 */
#include "lib/overlay_placement.h"

#include <cmath>
#include <limits>

namespace pebblecove_lib {

namespace {

int32_t clamp_i32(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  // Clamped before the cast, because converting an out-of-range double to int32_t is undefined.
  return static_cast<int32_t>(std::trunc(std::fmin(std::fmax(v, lo), hi)));
}

}  // namespace

int32_t scaled(double length, double scale) { return clamp_i32(length * scale); }

PhysicalPosition overlay_position(const MonitorGeometry& m) {
  // A monitor at x 0, 3840 wide, at scale 2 gives 3840 - 680 - 32 = 3128.
  double x = m.x + m.width - scaled(kOverlayWidth, m.scale) - scaled(kOverlayMargin, m.scale);
  double y = m.y + scaled(kOverlayMargin, m.scale);
  return {clamp_i32(x), clamp_i32(y)};
}

}  // namespace pebblecove_lib
