#pragma once
// Where the notification overlay goes: its top-right corner 16 points in
// from the primary monitor's top-right corner.

#include <cstdint>

namespace pebblecove_lib {

inline constexpr int kOverlayWidth = 340;
inline constexpr int kOverlayHeight = 560;
inline constexpr int kOverlayMargin = 16;

struct MonitorGeometry {
  double x = 0, y = 0, width = 0, height = 0;  // physical pixels
  double scale = 1;
};

struct PhysicalPosition {
  int32_t x = 0, y = 0;
  friend bool operator==(PhysicalPosition, PhysicalPosition) = default;
};

// `length` times `scale`, truncated toward zero and clamped to int32 (NaN: 0).
int32_t scaled(double length, double scale);

PhysicalPosition overlay_position(const MonitorGeometry& m);

}  // namespace pebblecove_lib
