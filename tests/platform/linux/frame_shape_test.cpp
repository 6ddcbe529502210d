// The dock's frame on a screen without a compositor.

#include "platform/linux/frame_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(OpaquePixels, EveryColourAndAlphaDividedAndRoundedAtFullStrength) {
  // One pixel for each (channel, alpha) pair, the three channels apart;
  // then each of them two and three times over, as in runs of one colour.
  for (unsigned repeat : {1u, 2u, 3u}) {
    SCOPED_TRACE(repeat);
    const unsigned w = 256 * repeat;
    std::vector<uint8_t> bytes(size_t{w} * 256 * 4);
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned i = 0; i < w; ++i) {
        const unsigned c = i / repeat;
        uint8_t* p = bytes.data() + (a * w + i) * 4;
        p[0] = static_cast<uint8_t>(c);
        p[1] = static_cast<uint8_t>(255 - c);
        p[2] = static_cast<uint8_t>(c / 2);
        p[3] = static_cast<uint8_t>(a);
      }
    }
    platform::PixelFrame f{bytes.data(), w, 256, static_cast<int>(w * 4)};
    std::vector<uint8_t> out(bytes.size());
    platform::linux::opaque_pixels(f, out.data(), static_cast<int>(w * 4));
    auto expected = [](unsigned c, unsigned a) { return a == 0 ? 0u : std::min(255u, (c * 255u + a / 2) / a); };
    int wrong = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) {
      const unsigned a = bytes[i + 3];
      for (int k = 0; k < 3; ++k) wrong += out[i + k] != expected(bytes[i + k], a);
      wrong += out[i + 3] != 255;
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
