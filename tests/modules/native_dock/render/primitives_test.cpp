#include "modules/native_dock/render/primitives.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace r = native_dock::render;

uint8_t alpha_at(r::Pixmap& pm, uint32_t x, uint32_t y) { return r::premultiplied_at(pm, x, y).a; }

TEST(Primitives, PathsThatCannotBeBuiltDrawNothing) {
  EXPECT_FALSE(r::rrect(5, 5, 0, 0, 3));
  EXPECT_FALSE(r::rrect(NAN, 5, 10, 10, 3));
  EXPECT_FALSE(r::rrect(5, 5, INFINITY, 10, 3));
  EXPECT_FALSE(r::arc_path(5, 5, 0, 0, 6.28f));
  EXPECT_TRUE(r::rrect(0, 0, 30, 100, 20));
  EXPECT_TRUE(r::rrect(0, 0, 30, 100, NAN));  // a NaN radius is ignored by the minimum
  auto pm = r::Pixmap::create(20, 20);
  ASSERT_TRUE(pm);
  r::Canvas c(*pm);
  r::circle(c, 0xFFFFFFFF, 10, 10, 0);
  r::fill(c, r::rrect(NAN, 0, 5, 5, 1), 0xFFFFFFFF);
  r::fill(c, r::rrect(2, 2, 10, 10, 2), 0x00FFFFFF);  // alpha 0: nothing
  // cairo's error state stayed clean: a real fill still paints.
  r::fill(c, r::rrect(0, 0, 20, 20, 0), r::pack(255, 0, 0, 128));
  EXPECT_EQ(cairo_status(c.cr()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(r::premultiplied_at(*pm, 10, 10), (r::Rgba8{128, 0, 0, 128}));
}

TEST(Primitives, RoundedCornersAreClampedToHalfTheSide) {
  // radius 20 on a 30 x 100 rectangle uses 15: the corner pixel stays empty,
  // the middle of the short side is full.
  auto pm = r::Pixmap::create(40, 110);
  ASSERT_TRUE(pm);
  {
    r::Canvas c(*pm);
    r::fill(c, r::rrect(5, 5, 30, 100, 20), 0xFFFFFFFF);
  }
  EXPECT_EQ(alpha_at(*pm, 5, 5), 0);
  EXPECT_EQ(alpha_at(*pm, 20, 6), 255);
  EXPECT_EQ(alpha_at(*pm, 5, 55), 255);
  EXPECT_EQ(alpha_at(*pm, 6, 10), 0);  // inside the 15-point corner
}

TEST(Primitives, ArcSegmentsAndDirection) {
  // Stroking an arc from the top over a quarter turn clockwise on screen
  // reaches the right of the circle, not the left.
  auto pm = r::Pixmap::create(40, 40);
  ASSERT_TRUE(pm);
  {
    r::Canvas c(*pm);
    r::stroke(c, r::arc_path(20, 20, 15, -1.5707964f, 1.5707964f), 0xFFFFFFFF, 2.0f);
  }
  EXPECT_GT(alpha_at(*pm, 30, 9), 100);   // on the arc, upper right
  EXPECT_EQ(alpha_at(*pm, 9, 9), 0);      // upper left untouched
  EXPECT_EQ(alpha_at(*pm, 20, 35), 0);    // bottom untouched
  for (auto [sweep, n] : {std::pair{6.2831853f, 4}, {1.5707964f, 1}, {0.1f, 1}, {-3.1415927f, 2}, {NAN, 1}}) {
    auto p = r::arc_path(0, 0, 10, 0, sweep);
    if (std::isnan(sweep)) {
      EXPECT_FALSE(p);  // no finite point to draw through
      continue;
    }
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cubics(), static_cast<size_t>(n)) << sweep;
    EXPECT_FALSE(p->closed());
  }
}

TEST(Primitives, PackingAndAlphaScaling) {
  EXPECT_EQ(r::pack(1, 2, 3, 4), 0x04030201u);
  EXPECT_EQ(r::with_alpha(0x04030201u, 9), 0x09030201u);
  EXPECT_EQ(r::scale_alpha(255, 0.5f), 128);  // 127.5 rounds away from zero
  EXPECT_EQ(r::scale_alpha(110, 0.5f * 0.25f), 14);
  EXPECT_EQ(r::scale_alpha(200, 2.0f), 255);
  EXPECT_EQ(r::scale_alpha(200, -1.0f), 0);
}

}  // namespace
