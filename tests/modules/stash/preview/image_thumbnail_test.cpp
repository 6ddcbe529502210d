#include "modules/stash/preview/image_thumbnail.h"

#include <string>

#include <gtest/gtest.h>

#include "modules/stash/preview_fixtures.h"
#include "support/hostile_images.h"
#include "support/temp_tree.h"
#include "common/base64.h"
#include "modules/stash/preview/preview.h"

namespace stash::preview {
namespace {

using namespace stash::testing;

constexpr std::string_view kPngUrl = "data:image/png;base64,";

Pixels thumbnail_pixels(const std::string& path) {
  auto url = image_thumbnail(path);
  if (!url) {
    ADD_FAILURE() << "no thumbnail for " << path;
    return {};
  }
  EXPECT_TRUE(url->starts_with(kPngUrl));
  auto png = common::base64_decode(std::string_view(*url).substr(kPngUrl.size()));
  if (!png) {
    ADD_FAILURE() << "bad Base64";
    return {};
  }
  return decode_png(*png);
}

TEST(ThumbnailSize, LongerSideBecomes256) {
  struct Case {
    uint32_t w, h, tw, th;
  } cases[] = {
      {64, 32, 256, 128}, {1000, 10, 256, 3}, {10000, 1, 256, 1}, {1, 1, 256, 256},
      {3, 2, 256, 171},   {32, 64, 128, 256}, {0, 0, 1, 1},       {6000, 4000, 256, 171},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thumbnail_size(c.w, c.h), (ThumbnailSize{c.tw, c.th})) << c.w << "x" << c.h;
  }
}

class ImageThumbnail : public test_support::TempTree {
 protected:
  std::string save(const std::string& name, const std::string& bytes) {
    auto path = dir() / name;
    write_file(path, bytes);
    return path.string();
  }
};

TEST_F(ImageThumbnail, SmallPngIsEnlargedTo256) {
  auto p = thumbnail_pixels(save("shot.png", encode_image(solid(64, 32, 10, 200, 30, 255), ".png")));
  EXPECT_EQ(p.width, 256);
  EXPECT_EQ(p.height, 128);
  const uint8_t* mid = p.at(128, 64);
  EXPECT_NEAR(mid[0], 10, 1);
  EXPECT_NEAR(mid[1], 200, 1);
  EXPECT_EQ(mid[3], 255);
}

TEST_F(ImageThumbnail, EachFormatByItsExtension) {
  Pixels src = solid(300, 150, 200, 40, 90, 255);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a.JPG", encode_image(src, ".jpg")},
      {"a.jpeg", encode_image(src, ".jpg")},
      {"a.gif", encode_image(src, ".gif")},
      {"a.webp", encode_image(src, ".webp")},
      {"a.bmp", encode_image(src, ".bmp")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pixels p = thumbnail_pixels(save(c.name, c.bytes));
    EXPECT_EQ(p.width, 256);
    EXPECT_EQ(p.height, 128);
    if (p.rgba.empty()) continue;
    EXPECT_NEAR(p.at(100, 60)[0], 200, 12);
    EXPECT_NEAR(p.at(100, 60)[1], 40, 12);
  }
}

TEST_F(ImageThumbnail, ContentIsNeverSniffed) {
  std::string png = encode_image(solid(64, 32, 1, 2, 3, 255), ".png");
  EXPECT_FALSE(image_thumbnail(save("shot.jpg", png)));
  EXPECT_FALSE(image_thumbnail(save("shot.bmp", png)));
  EXPECT_FALSE(image_thumbnail(save("icon.ico", png)));
  EXPECT_FALSE(image_thumbnail(save("drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>")));
  EXPECT_FALSE(image_thumbnail(save("broken.png", png.substr(0, png.size() / 2))));
  EXPECT_FALSE(image_thumbnail((dir() / "absent.png").string()));
}

TEST_F(ImageThumbnail, TransparentColourDoesNotBleed) {
  // Columns alternate between transparent red and opaque green. Filtered
  // with the alpha multiplied in, no red can reach the visible pixels.
  Pixels src = solid(64, 32, 0, 255, 0, 255);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; x += 2) {
      uint8_t* px = src.at(x, y);
      px[0] = 255, px[1] = 0, px[3] = 0;
    }
  }
  Pixels p = thumbnail_pixels(save("alpha.png", encode_image(src, ".png")));
  ASSERT_EQ(p.width, 256);
  int visible = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.at(x, y);
      if (px[3] == 0) continue;
      ++visible;
      ASSERT_EQ(px[0], 0) << x << "," << y;
    }
  }
  EXPECT_GT(visible, 0);
}

TEST_F(ImageThumbnail, ExtremeShapes) {
  Pixels wide = thumbnail_pixels(save("wide.png", encode_image(solid(1000, 10, 5, 5, 5, 255), ".png")));
  EXPECT_EQ(wide.width, 256);
  EXPECT_EQ(wide.height, 3);
  Pixels line = thumbnail_pixels(save("line.png", encode_image(solid(10000, 1, 5, 5, 5, 255), ".png")));
  EXPECT_EQ(line.width, 256);
  EXPECT_EQ(line.height, 1);
  // 390 times on one axis, more than the reducer takes in one step.
  Pixels strip = thumbnail_pixels(save("strip.png", encode_image(solid(100000, 3, 5, 5, 5, 255), ".png")));
  EXPECT_EQ(strip.width, 256);
  EXPECT_EQ(strip.height, 1);
  EXPECT_NEAR(strip.at(128, 0)[0], 5, 1);
}

TEST_F(ImageThumbnail, HeaderBombsAndBrokenFieldsGetNoPreview) {
  using namespace test_support::hostile;
  EXPECT_FALSE(image_thumbnail(save("bomb.gif", gif_claiming(65535, 65535))));
  EXPECT_FALSE(image_thumbnail(save("bomb.jpg", jpeg_claiming(60000, 60000))));
  EXPECT_FALSE(image_thumbnail(save("bomb.png", png_claiming(60000, 60000))));
  EXPECT_FALSE(image_thumbnail(save("bomb.webp", webp_claiming(16384, 16384))));
  EXPECT_FALSE(image_thumbnail(save("int-min.bmp", bmp_claiming(1, INT32_MIN, 4))));
  // The same small pictures with honest headers do get one.
  EXPECT_TRUE(image_thumbnail(save("fine.gif", gif_claiming(1, 1))));
  EXPECT_TRUE(image_thumbnail(save("fine.bmp", bmp_claiming(2, -2, 16))));
}

TEST_F(ImageThumbnail, ImageRouteIgnoresTheDocumentBound) {
  // Preview by kind: images are decoded whatever their size.
  std::string png = encode_image(solid(64, 32, 1, 2, 3, 255), ".png");
  EXPECT_TRUE(make_preview(save("shot.png", png), StashItemKind::Image));
  EXPECT_FALSE(make_preview(save("shot.png", png), StashItemKind::Folder));
}

}  // namespace
}  // namespace stash::preview
