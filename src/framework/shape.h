#pragma once
// The shape of a window that draws only part of itself: rounded rectangles
// as the pixel rows an X shape takes, and how a page's list of them reads.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/result.h"

namespace framework {

struct ShapeRect {
  int x = 0, y = 0, width = 0, height = 0;
  int radius = 0;
  friend bool operator==(const ShapeRect&, const ShapeRect&) = default;
};

struct PixelRun {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRun&, const PixelRun&) = default;
};

// The pixels wholly inside the rounded rectangle, as runs:
// one per row along the rounded ends, one block for the straight middle.
// The radius is clamped to half the shorter side; an empty rectangle has none.
std::vector<PixelRun> rounded_runs(const ShapeRect& r);

// The card a window draws inside its margins: `inset` pixels in from each
// edge of a `width` x `height` window, with rounded corners.
ShapeRect card_rect(int width, int height, int inset, int radius);

// A page's rectangles: [{x, y, width, height, radius?}, ...], each number
// finite; a fractional edge goes outward to the whole pixel. At most
// kMaxShapeRects of them.
inline constexpr size_t kMaxShapeRects = 64;
common::Result<std::vector<ShapeRect>, std::string> read_shape_rects(const nlohmann::json& rects);

}  // namespace framework
