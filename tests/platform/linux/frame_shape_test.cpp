// The dock's frame on a screen without a compositor.

#include "platform/linux/frame_shape.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Runs = std::vector<platform::linux::Run>;

// A frame of premultiplied pixels from rows of alphas, every pixel grey
// (the colour at full strength: 200).
struct Frame {
  std::vector<uint8_t> bytes;
  platform::PixelFrame view;
  Frame(std::initializer_list<std::vector<uint8_t>> rows, float fade = 1.0f) {
    const uint32_t w = static_cast<uint32_t>(rows.begin()->size());
    for (const auto& row : rows) {
      for (uint8_t a : row) {
        const auto faded = static_cast<uint8_t>(a * fade);
        const auto c = static_cast<uint8_t>(200 * faded / 255);
        bytes.insert(bytes.end(), {c, c, c, faded});
      }
    }
    view = {bytes.data(), w, static_cast<uint32_t>(rows.size()), static_cast<int>(w * 4)};
  }
};

// A bar (alpha 217) with a tile (255), its antialiased edge (110) and a
// soft shadow (40) under it.
const std::initializer_list<std::vector<uint8_t>> kBar = {
    {0, 110, 217, 217, 217, 110, 0},
    {0, 217, 255, 255, 217, 217, 0},
    {40, 40, 40, 40, 40, 40, 40},
};

TEST(SolidRuns, HalfTheHighestAlphaInKeepsOneOutlineThroughAFade) {
  const Runs whole = {{2, 0, 3}, {1, 1, 5}};
  for (float fade : {1.0f, 0.6f, 0.3f, 0.05f}) {
    Frame f(kBar, fade);
    EXPECT_EQ(platform::linux::solid_runs(f.view), whole) << "bar and tile together at fade " << fade;
  }
  Frame clear({{0, 0}, {0, 0}});
  EXPECT_TRUE(platform::linux::solid_runs(clear.view).empty());
}

TEST(OpaquePixels, EachKeptPixelShowsItsOwnColourAtFullStrength) {
  Frame f(kBar, 0.6f);
  std::vector<uint8_t> out(f.bytes.size() + 8 * 3);  // rows padded to a wider stride
  const int stride = 7 * 4 + 8;
  platform::linux::opaque_pixels(f.view, out.data(), stride);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) {
      const uint8_t* p = out.data() + y * stride + x * 4;
      const bool clear = f.bytes[(y * 7 + x) * 4 + 3] == 0;
      EXPECT_EQ(p[3], 255);
      // Rounding of the faded bytes moves a colour by a few steps at most.
      if (clear) {
        EXPECT_EQ(p[0], 0) << x << "," << y;
      } else {
        EXPECT_NEAR(p[0], 200, 10) << x << "," << y;
      }
    }
  }
}

}  // namespace
