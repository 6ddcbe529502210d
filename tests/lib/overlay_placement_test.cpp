/*
 * Checks the overlay's corner position on monitors of different origin and scale, and the rounding
 * and limits of the scaling under it.
 */
#include "lib/overlay_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pl = pebblecove_lib;

namespace {

// At scale 2 the 340-point width is 680 pixels and the inset 32, so x = 2880 - 680 - 32 = 2168 and
// y = 32. The monitor's origin is added unscaled: -1280 + 1280 - 340 - 16 = -356.
TEST(OverlayPlacement, TopRightCornerInsetBySixteenPoints) {
  struct Case {
    pl::MonitorGeometry m;
    pl::PhysicalPosition at;
  } cases[] = {
      {{0, 0, 2880, 1800, 2}, {2168, 32}},
      {{0, 0, 1920, 1080, 1.5}, {1920 - 510 - 24, 24}},
      {{1920, 0, 1280, 1024, 1}, {1920 + 1280 - 340 - 16, 16}},
      {{-1280, -200, 1280, 1024, 1}, {-356, -184}},
  };
  for (const auto& c : cases) EXPECT_EQ(pl::overlay_position(c.m), c.at) << c.m.x << " " << c.m.scale;
}

// Truncation is toward zero: 16 * 1.99 = 31.84 gives 31, and the negative gives -31, not -32. NaN
// becomes 0, and values beyond int32 stop at its limits.
TEST(OverlayPlacement, ScaledTruncatesAndClamps) {
  EXPECT_EQ(pl::scaled(340, 1.5), 510);
  EXPECT_EQ(pl::scaled(16, 1.25), 20);
  EXPECT_EQ(pl::scaled(16, 1.99), 31);
  EXPECT_EQ(pl::scaled(-16, 1.99), -31);
  EXPECT_EQ(pl::scaled(16, NAN), 0);
  EXPECT_EQ(pl::scaled(1e12, 1), INT32_MAX);
  EXPECT_EQ(pl::scaled(-1e12, 1), INT32_MIN);
}

}  // namespace
