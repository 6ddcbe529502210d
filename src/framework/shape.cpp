/*
 * Turns a page's JSON rectangles, or a window's size and margins, into whole-pixel ShapeRects, and
 * cuts a rounded rectangle into runs of pixels. read_shape_rects rounds edges outward, while
 * rounded_runs rounds inward at the corners. The functions share no state, and one malformed entry
 * fails the entire list.
 */
#include "framework/shape.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace framework {

std::vector<PixelRun> rounded_runs(const ShapeRect& r) {
  std::vector<PixelRun> runs;
  if (r.width <= 0 || r.height <= 0) return runs;
  // The early return above keeps the upper bound from going negative, which std::clamp requires.
  const int radius = std::clamp(r.radius, 0, std::min(r.width, r.height) / 2);
  // How far in the row `row` (from the nearer end) starts: the first pixel
  // wholly inside the quarter circle. A pixel the card's edge only partly
  // covers is drawn partly transparent, which shows dark without a compositor.
  auto inset = [radius](int row) {
    const double dy = radius - row;
    const double dx = std::sqrt(std::max(0.0, double(radius) * radius - dy * dy));
    // With radius 5, row 1 has dy 4 and dx 3, so it starts 2 pixels in; the small constant keeps a
    // rounding error from making that 3.
    return std::max(0, static_cast<int>(std::ceil(radius - dx - 1e-9)));
  };
  for (int row = 0; row < radius; ++row) {
    const int in = inset(row);
    // At radius 4 and width 8 the end row is inset by 4 on both sides and has no pixels left.
    if (r.width - 2 * in > 0) runs.push_back({r.x + in, r.y + row, r.width - 2 * in, 1});
  }
  if (r.height - 2 * radius > 0) runs.push_back({r.x, r.y + radius, r.width, r.height - 2 * radius});
  // Counts down so that the runs stay in order from top to bottom.
  for (int row = radius - 1; row >= 0; --row) {
    const int in = inset(row);
    if (r.width - 2 * in > 0) runs.push_back({r.x + in, r.y + r.height - 1 - row, r.width - 2 * in, 1});
  }
  return runs;
}

ShapeRect card_rect(int width, int height, int inset, int radius) {
  return {inset, inset, std::max(0, width - 2 * inset), std::max(0, height - 2 * inset), radius};
}

namespace {

constexpr double kLimit = 1 << 20;  // far beyond any screen

common::Result<double, std::string> number(const nlohmann::json& o, const char* key, bool required) {
  auto it = o.find(key);
  if (it == o.end()) {
    if (required) return common::err(fmt::format("shape rectangle without `{}`", key));
    return 0.0;
  }
  if (!it->is_number()) return common::err(fmt::format("shape rectangle `{}` is not a number", key));
  const double v = it->get<double>();
  // The bound also keeps the later casts to int in range: x + w is at most 2^21.
  if (!std::isfinite(v) || std::fabs(v) > kLimit) {
    return common::err(fmt::format("shape rectangle `{}` is out of range", key));
  }
  return v;
}

}  // namespace

common::Result<std::vector<ShapeRect>, std::string> read_shape_rects(const nlohmann::json& rects) {
  if (!rects.is_array()) return common::err(std::string("shape rectangles are not a list"));
  if (rects.size() > kMaxShapeRects) {
    return common::err(fmt::format("more than {} shape rectangles", kMaxShapeRects));
  }
  std::vector<ShapeRect> out;
  for (const auto& o : rects) {
    if (!o.is_object()) return common::err(std::string("a shape rectangle is not an object"));
    const double x = TRY(number(o, "x", true)), y = TRY(number(o, "y", true));
    const double w = TRY(number(o, "width", true)), h = TRY(number(o, "height", true));
    const double radius = TRY(number(o, "radius", false));
    if (w < 0 || h < 0 || radius < 0) return common::err(std::string("a shape rectangle has a negative size"));
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    // Rounds the far edge, not the width: x 1.5 and width 2 end at 3.5, so pixels 1 to 3 are
    // covered and the width becomes 3.
    const int x1 = static_cast<int>(std::ceil(x + w)), y1 = static_cast<int>(std::ceil(y + h));
    if (x1 <= x0 || y1 <= y0) continue;
    out.push_back({x0, y0, x1 - x0, y1 - y0, static_cast<int>(std::floor(radius))});
  }
  return out;
}

}  // namespace framework
