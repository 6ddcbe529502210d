// The shapes of windows that draw only part of themselves.

#include "framework/shape.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

using framework::PixelRun;
using framework::ShapeRect;

// Whether (x, y) is in one of the runs.
bool covered(const std::vector<PixelRun>& runs, int x, int y) {
  // Runs are half-open: one at x = 3 with width 2 holds pixels 3 and 4, not 5.
  for (const auto& r : runs) {
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
  }
  return false;
}

TEST(RoundedRuns, CoverExactlyThePixelsWhollyInside) {
  // The third rectangle asks for radius 99 in 10 × 4 pixels, which is limited to min(99, 5, 2) =
  // 2. The others cover square corners, a negative origin and odd sizes.
  for (ShapeRect r : {ShapeRect{20, 20, 520, 620, 22}, ShapeRect{0, 0, 300, 64, 14}, ShapeRect{3, 5, 10, 4, 99},
                      ShapeRect{0, 0, 40, 30, 0}, ShapeRect{-7, 2, 9, 9, 4}}) {
    const auto runs = framework::rounded_runs(r);
    const int radius = std::min({r.radius, r.width / 2, r.height / 2});
    // Both loops go one pixel past each edge, so a run that sticks out is caught as well.
    for (int y = r.y - 1; y <= r.y + r.height; ++y) {
      for (int x = r.x - 1; x <= r.x + r.width; ++x) {
        // All four corners of the pixel inside.
        bool inside = x >= r.x && x + 1 <= r.x + r.width && y >= r.y && y + 1 <= r.y + r.height;
        for (double px : {double(x), x + 1.0}) {
          for (double py : {double(y), y + 1.0}) {
            // The nearest corner circle's centre.
            const double cx = std::clamp(px, double(r.x + radius), double(r.x + r.width - radius));
            const double cy = std::clamp(py, double(r.y + radius), double(r.y + r.height - radius));
            // For 300 × 64 with radius 14, the corner (0, 0) is measured from (14, 14): 392 is
            // more than 196, so it is outside. At (100, 0) the centre is (100, 14) and the
            // distance is exactly the radius, which counts as inside; the small term absorbs
            // rounding.
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) > double(radius) * radius + 1e-9) inside = false;
          }
        }
        ASSERT_EQ(covered(runs, x, y), inside) << "rect " << r.x << "," << r.y << " " << r.width << "x" << r.height
                                               << " r" << r.radius << " at " << x << "," << y;
      }
    }
  }
}

TEST(RoundedRuns, RowsDoNotOverlapAndEmptyRectsHaveNone) {
  const auto runs = framework::rounded_runs({0, 0, 100, 50, 22});
  // Equality rules out gaps between rows as well as overlaps, and fixes the order from top to
  // bottom.
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i].y, runs[i - 1].y + runs[i - 1].height);
  EXPECT_TRUE(framework::rounded_runs({5, 5, 0, 10, 4}).empty());
  EXPECT_TRUE(framework::rounded_runs({5, 5, 10, -1, 4}).empty());
}

TEST(CardRect, InsideTheMarginsAndNeverNegative) {
  EXPECT_EQ(framework::card_rect(560, 660, 20, 22), (ShapeRect{20, 20, 520, 620, 22}));
  // 30 - 2 × 20 and 10 - 2 × 20 are both negative and become 0, while the origin stays at the
  // margin.
  EXPECT_EQ(framework::card_rect(30, 10, 20, 22), (ShapeRect{20, 20, 0, 0, 22}));
}

TEST(ReadShapeRects, ReadsAPagesListAndRefusesWhatIsNotOne) {
  using nlohmann::json;
  auto ok = framework::read_shape_rects(json::parse(
      R"([{"x": 23.6, "y": 15.2, "width": 300.1, "height": 63.5, "radius": 14}, {"x": 0, "y": 0, "width": 0, "height": 9}])"));
  ASSERT_TRUE(ok) << ok.error();
  // The left edge 23.6 goes down to 23 and the right edge 323.7 up to 324, so the width is 301.
  // Vertically, 15.2 and 78.7 become 15 and 79, a height of 64.
  EXPECT_EQ(*ok, (std::vector<ShapeRect>{{23, 15, 301, 64, 14}})) << "edges outward, empty ones left out";
  EXPECT_TRUE(framework::read_shape_rects(json::array())->empty());

  // 1e300 is a valid JSON number but fits no int, so it has to be refused before it is converted.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"x": 1})", "shape rectangles are not a list"},
      {R"([1])", "a shape rectangle is not an object"},
      {R"([{"y": 0, "width": 1, "height": 1}])", "shape rectangle without `x`"},
      {R"([{"x": "0", "y": 0, "width": 1, "height": 1}])", "shape rectangle `x` is not a number"},
      {R"([{"x": 0, "y": 0, "width": 1e300, "height": 1}])", "shape rectangle `width` is out of range"},
      {R"([{"x": 0, "y": 0, "width": -1, "height": 1}])", "a shape rectangle has a negative size"},
  };
  for (auto [text, error] : bad) {
    auto r = framework::read_shape_rects(json::parse(text));
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), error) << text;
  }
  auto many = json::array();
  // The loop includes the limit itself, which makes one rectangle more than is allowed.
  for (size_t i = 0; i <= framework::kMaxShapeRects; ++i) many.push_back({{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
  EXPECT_FALSE(framework::read_shape_rects(many));
}

}  // namespace
