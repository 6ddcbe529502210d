/*
 * Checks the path of an icon from SVG or PNG data to a bitmap, and from there to a GdkPixbuf or
 * the dock icon. Each bitmap carries a flag for premultiplied alpha: SVG drawing sets it, PNG
 * decoding does not, and the pixbuf conversion turns premultiplied colours into straight ones.
 * Failures give an empty or null result, and several tests capture the log because the exact
 * message is part of what they check.
 */
#include "modules/theme_icon/images.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <string_view>

#include "modules/theme_icon/apply.h"
#include "modules/theme_icon/assets.h"
#include "support/log_capture.h"

namespace ti = theme_icon;

namespace {

// Only a view: the text must outlive the span, which holds for the string literals passed here.
std::span<const unsigned char> bytes(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Alpha is the last of 4 bytes per pixel. At width 88, (5, 2) reads byte (2 * 88 + 5) * 4 + 3 =
// 727. Nothing checks the bounds.
uint8_t alpha_at(const ti::IconBitmap& b, uint32_t x, uint32_t y) { return b.pixels[(size_t{y} * b.width + x) * 4 + 3]; }

TEST(ThemeIcon, TrayGlyphFillsWidthAndIsCentredVertically) {
  auto b = ti::rasterise_svg(ti::TRAY_TEMPLATE_SVG, ti::TRAY_TEMPLATE_PX);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 88u);
  EXPECT_EQ(b->height, 88u);
  ASSERT_EQ(b->pixels.size(), 88u * 88 * 4);
  EXPECT_TRUE(b->premultiplied);
  // 800 x 750 scaled by 0.11 is 88 x 82.5, moved down 2.75: the two top and
  // bottom rows lie outside the view box and stay clear.
  for (uint32_t x = 0; x < 88; ++x) {
    for (uint32_t y : {0u, 1u, 86u, 87u}) EXPECT_EQ(alpha_at(*b, x, y), 0) << x << "," << y;
  }
  size_t drawn = 0;
  for (size_t i = 0; i < b->pixels.size(); i += 4) {
    EXPECT_EQ(b->pixels[i] | b->pixels[i + 1] | b->pixels[i + 2], 0) << "template pixels are black";
    drawn += b->pixels[i + 3] != 0;
  }
  // More than a fifth of the 7744 pixels, at least 1549, must carry ink, so a nearly blank glyph
  // fails.
  EXPECT_GT(drawn, 88u * 88 / 5);
}

TEST(ThemeIcon, AppIconIsOpaqueInsideAndClearAtTheCorners) {
  auto b = ti::rasterise_svg(ti::APP_ICON_SVG, ti::APP_ICON_PX);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 512u);
  EXPECT_EQ(alpha_at(*b, 256, 256), 255);
  EXPECT_EQ(alpha_at(*b, 0, 0), 0);
  EXPECT_EQ(alpha_at(*b, 511, 511), 0);
}

TEST(ThemeIcon, BadDocumentsGiveNothingWithTheirWarning) {
  test_support::LogCapture log;
  // XML forbids "--" inside a comment, so parsing fails although the rectangle alone would draw.
  EXPECT_FALSE(ti::rasterise_svg(bytes("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                                       "<!-- a -- b --><rect width='10' height='10'/></svg>"),
                                 16));
  EXPECT_NE(log.all().find("theme_icon: SVG parse failed (16px): "), std::string::npos) << log.all();

  // This one parses, but the rectangle lies outside the 10 x 10 view box. An image with nothing
  // drawn counts as a failure too.
  EXPECT_FALSE(ti::rasterise_svg(bytes("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                                       "<rect x='50' y='50' width='10' height='10'/></svg>"),
                                 16));
  EXPECT_TRUE(log.contains(
      "theme_icon: rasterisation produced an all-transparent 16x16 pixmap -- SVG tree rendered nothing. Check viewBox "
      "vs path coords; returning None so callers can fall back instead of flashing a blank icon"))
      << log.all();
}

TEST(ThemeIcon, PngDecodesStraightAndGarbageFails) {
  auto png = ti::decode_png(ti::TRAY_TEMPLATE_PNG);
  ASSERT_TRUE(png.ok()) << png.error();
  EXPECT_EQ(png->width, 88u);
  EXPECT_EQ(png->height, 88u);
  EXPECT_FALSE(png->premultiplied);
  EXPECT_EQ(png->pixels.size(), 88u * 88 * 4);
  auto bad = ti::decode_png(bytes("not a png"));
  ASSERT_FALSE(bad.ok());
  EXPECT_FALSE(bad.error().empty());

  test_support::LogCapture log;
  auto tray = ti::tray_template_image();
  ASSERT_TRUE(tray);
  EXPECT_TRUE(log.contains("theme_icon: tray template loaded from pre-rendered PNG (88x88)")) << log.all();
}

TEST(ThemeIcon, PixbufTakesStraightAlpha) {
  // Dividing by alpha gives 64 * 255 / 128 = 127.5, stored as 128, and 32 * 255 / 128 = 63.75,
  // stored as 64. The second pixel has alpha 0 and must not lead to a division by zero.
  ti::IconBitmap pre{{64, 32, 0, 128, 0, 0, 0, 0}, 2, 1, true};
  GdkPixbuf* pb = ti::to_pixbuf(pre);
  ASSERT_NE(pb, nullptr);
  const guchar* p = gdk_pixbuf_get_pixels(pb);
  EXPECT_EQ(p[0], 128);
  EXPECT_EQ(p[1], 64);
  EXPECT_EQ(p[3], 128);
  EXPECT_EQ(p[7], 0);
  g_object_unref(pb);
  // A 1 x 1 image needs 4 bytes; with 3 the conversion has to refuse instead of reading past the
  // end.
  ti::IconBitmap short_buffer{{1, 2, 3}, 1, 1, false};
  EXPECT_EQ(ti::to_pixbuf(short_buffer), nullptr);
}

TEST(ThemeIcon, DockIconRefusesMismatchedBuffer) {
  test_support::LogCapture log;
  // One byte short of 512 * 512 * 4 = 1,048,576.
  std::vector<uint8_t> pixels(512u * 512 * 4 - 1);
  ti::apply_dock_icon_rgba(pixels, 512, 512);
  EXPECT_TRUE(log.messages().empty()) << "off the main thread it does nothing";
  // Owning the default main context makes this thread count as the main one, so the second call
  // gets as far as the size check. The release below must pair with it.
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  ti::apply_dock_icon_rgba(pixels, 512, 512);
  g_main_context_release(g_main_context_default());
  EXPECT_TRUE(log.contains("theme_icon: dock-icon RGBA buffer size mismatch (512x512, 1048575 bytes)")) << log.all();
}

}  // namespace
