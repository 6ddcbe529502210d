/*
 * Encodes pictures, saves them under chosen names, and checks the PNG data URL that
 * image_thumbnail returns by decoding it back to pixels. The longer side must come out as 256
 * whether the source is smaller or larger, and the extension alone picks the decoder. Further
 * tests compare colours at transparent edges and against a full-quality reference made with
 * libvips, and feed in headers that claim huge or impossible sizes. The last one checks that
 * make_preview chooses its route by item kind.
 */
#include "modules/stash/preview/image_thumbnail.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "modules/stash/preview_fixtures.h"
#include "support/hostile_images.h"
#include "support/temp_tree.h"
#include "common/base64.h"
#include "modules/stash/preview/preview.h"

namespace stash::preview {
namespace {

using namespace stash::testing;

constexpr std::string_view kPngUrl = "data:image/png;base64,";

// Records a failure and returns empty pixels, because the ASSERT macros cannot be used in a
// function that returns a value. Callers must not read pixels before they know there are some.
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
  // The shorter side is scaled by the same factor, rounded and kept at 1 or more: 1000 x 10 gives
  // 2.56, so 3; 10000 x 1 gives 0.03, raised to 1; 3 x 2 gives 170.67, so 171. An empty 0 x 0
  // becomes 1 x 1 without a division by zero.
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
    // The failure is already recorded, and reading a pixel from an empty buffer would run out of
    // bounds.
    if (p.rgba.empty()) continue;
    // A tolerance of 12 leaves room for the lossy formats and the GIF palette, which need not keep
    // the exact colour.
    EXPECT_NEAR(p.at(100, 60)[0], 200, 12);
    EXPECT_NEAR(p.at(100, 60)[1], 40, 12);
  }
}

TEST_F(ImageThumbnail, ContentIsNeverSniffed) {
  // One valid PNG is saved under several names. It fails under the wrong ones although a decoder
  // that looked at the content would read it.
  std::string png = encode_image(solid(64, 32, 1, 2, 3, 255), ".png");
  EXPECT_FALSE(image_thumbnail(save("shot.jpg", png)));
  EXPECT_FALSE(image_thumbnail(save("shot.bmp", png)));
  EXPECT_FALSE(image_thumbnail(save("icon.ico", png)));
  EXPECT_FALSE(image_thumbnail(save("drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>")));
  EXPECT_FALSE(image_thumbnail(save("broken.png", png.substr(0, png.size() / 2))));
  EXPECT_FALSE(image_thumbnail((dir() / "absent.png").string()));
}

// No visible pixel of a thumbnail holds any red.
void expect_no_red(Pixels p) {
  ASSERT_EQ(p.width, 256);
  int visible = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.at(x, y);
      // The colour of a fully transparent pixel is never seen, so it may be anything.
      if (px[3] == 0) continue;
      ++visible;
      ASSERT_EQ(px[0], 0) << x << "," << y;
    }
  }
  // Without this, a thumbnail that is transparent throughout would pass with no pixel checked.
  EXPECT_GT(visible, 0);
}

TEST_F(ImageThumbnail, TransparentColourDoesNotBleed) {
  // Columns alternate between transparent red and opaque green. Filtered
  // with the alpha multiplied in, no red can reach the visible pixels,
  // enlarged (PNG) or shrunk while decoding (a lossless WebP of 2048 px).
  for (const auto& [name, width] : {std::pair{"alpha.png", 64}, std::pair{"alpha.webp", 2048}}) {
    SCOPED_TRACE(name);
    Pixels src = solid(width, width / 2, 0, 255, 0, 255);
    for (int y = 0; y < width / 2; ++y) {
      for (int x = 0; x < width; x += 2) {
        uint8_t* px = src.at(x, y);
        px[0] = 255, px[1] = 0, px[3] = 0;
      }
    }
    // Lossy WebP would mix neighbouring columns while encoding, and red could then come from the
    // file and not from the scaling.
    const char* suffix = std::string_view(name).ends_with(".png") ? ".png" : ".webp[lossless]";
    expect_no_red(thumbnail_pixels(save(name, encode_image(src, suffix))));
  }
}

// A photo stand-in: colour ramps under blurred noise, with a fixed seed.
vips::VImage photo(int w, int h) {
  using vips::VImage;
  // Band 0 holds each pixel's x and band 1 its y, so the scaled bands become ramps from 0 to about
  // 255.
  VImage xy = VImage::xyz(w, h);
  VImage noise = VImage::gaussnoise(w, h, VImage::option()->set("sigma", 40.0)->set("mean", 0.0)->set("seed", 7));
  VImage img = VImage::bandjoin({xy[0] * (255.0 / w) + noise, xy[1] * (255.0 / h) + noise.flip(VIPS_DIRECTION_HORIZONTAL),
                                 (xy[0] + xy[1]) * (127.0 / (w + h)) + 64 - noise});
  // The cast clips values that the noise pushed out of the byte range. The copy then tags the
  // bands as sRGB, so that they are taken as colours.
  return img.gaussblur(3).cast(VIPS_FORMAT_UCHAR).copy(
      VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

TEST_F(ImageThumbnail, ShrinkOnLoadStaysCloseToTheFullFilter) {
  // JPEG and WebP are decoded already shrunk (2048 x 1536 here: JPEG by 4,
  // lossy WebP by 2) before Lanczos3 takes them to 256 x 192; the reference
  // decodes them whole and filters once, alpha multiplied in, as every
  // picture was before.
  using vips::VImage;
  // worst is the largest difference allowed in a single channel value, psnr the least overall
  // likeness in decibels.
  struct Case {
    const char* name;
    int worst;
    double psnr;
  } cases[] = {{"photo.jpg", 2, 53.0}, {"photo.webp", 5, 47.0}};
  // Renders the picture once in memory, so both files are encoded from the same pixels.
  const VImage source = photo(2048, 1536).copy_memory();
  for (const auto& [name, bound, least_psnr] : cases) {
    SCOPED_TRACE(name);
    const std::string path = (dir() / name).string();
    source.write_to_file(path.c_str());
    Pixels ours = thumbnail_pixels(path);
    ASSERT_EQ(ours.width, 256);
    ASSERT_EQ(ours.height, 192);
    // The added opaque alpha gives the reference four bands like the thumbnail, so the buffers can
    // be compared byte by byte. Both scales are 0.125, and a gap of 0 makes the resize use the
    // Lanczos filter alone, without a cheaper shrink before it.
    VImage ref = VImage::new_from_file(path.c_str())
                     .bandjoin_const({255})
                     .premultiply()
                     .resize(256.0 / 2048, VImage::option()
                                               ->set("vscale", 192.0 / 1536)
                                               ->set("kernel", VIPS_KERNEL_LANCZOS3)
                                               ->set("gap", 0.0))
                     .unpremultiply()
                     .rint()
                     .cast(VIPS_FORMAT_UCHAR);
    size_t len = 0;
    auto* want = static_cast<uint8_t*>(ref.write_to_memory(&len));
    ASSERT_EQ(len, ours.rgba.size());
    int worst = 0;
    double squares = 0;
    for (size_t i = 0; i < len; ++i) {
      const int d = std::abs(int{want[i]} - int{ours.rgba[i]});
      worst = std::max(worst, d);
      squares += d * d;
    }
    // write_to_memory hands over a buffer that the caller has to free.
    g_free(want);
    // PSNR is taken from the mean squared difference: a mean of 1 gives about 48.1 dB, so the
    // limit of 53 allows about 0.33 and 47 about 1.3. Raising the sum to at least 1 avoids a
    // division by zero for identical pictures.
    const double psnr = 10 * std::log10(255.0 * 255.0 * static_cast<double>(len) / std::max(squares, 1.0));
    EXPECT_LE(worst, bound);
    EXPECT_GE(psnr, least_psnr);
  }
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
  // The files claim far more pixels than they hold. Decoded to RGBA, 60000 x 60000 would need 14.4
  // GB.
  EXPECT_FALSE(image_thumbnail(save("bomb.gif", gif_claiming(65535, 65535))));
  EXPECT_FALSE(image_thumbnail(save("bomb.jpg", jpeg_claiming(60000, 60000))));
  EXPECT_FALSE(image_thumbnail(save("bomb.png", png_claiming(60000, 60000))));
  EXPECT_FALSE(image_thumbnail(save("bomb.webp", webp_claiming(16384, 16384))));
  // A negative BMP height means rows stored from the top down, but INT32_MIN has no positive
  // counterpart in 32 bits. The height of -2 below is valid.
  EXPECT_FALSE(image_thumbnail(save("int-min.bmp", bmp_claiming(1, INT32_MIN, 4))));
  // The same small pictures with honest headers do get one.
  EXPECT_TRUE(image_thumbnail(save("fine.gif", gif_claiming(1, 1))));
  EXPECT_TRUE(image_thumbnail(save("fine.bmp", bmp_claiming(2, -2, 16))));
}

TEST_F(ImageThumbnail, ImageRouteIgnoresTheDocumentBound) {
  // Preview by kind: images are decoded whatever their size.
  std::string png = encode_image(solid(64, 32, 1, 2, 3, 255), ".png");
  EXPECT_TRUE(make_preview(save("shot.png", png), StashItemKind::Image));
  // The same readable picture gives nothing as a folder, so the kind decides and not the file.
  EXPECT_FALSE(make_preview(save("shot.png", png), StashItemKind::Folder));
}

}  // namespace
}  // namespace stash::preview
