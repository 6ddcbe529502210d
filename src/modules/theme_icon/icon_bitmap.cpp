/*
 * Copies an RGBA bitmap into a new pixbuf row by row, dividing the colours by alpha again where
 * they were premultiplied.
 */
#include "modules/theme_icon/icon_bitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace theme_icon {

GdkPixbuf* to_pixbuf(const IconBitmap& b) {
  if (b.width == 0 || b.height == 0 || b.pixels.size() != size_t{b.width} * b.height * 4) return nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(b.width), static_cast<int>(b.height));
  if (!pb) return nullptr;
  guchar* dst = gdk_pixbuf_get_pixels(pb);
  // The pixbuf's rows may be padded, so its stride can exceed width * 4, while the bitmap's rows
  // are packed.
  int stride = gdk_pixbuf_get_rowstride(pb);
  for (uint32_t y = 0; y < b.height; ++y) {
    const uint8_t* src = b.pixels.data() + size_t{y} * b.width * 4;
    guchar* row = dst + static_cast<size_t>(y) * stride;
    std::memcpy(row, src, size_t{b.width} * 4);
    if (!b.premultiplied) continue;
    for (uint32_t x = 0; x < b.width; ++x) {
      guchar* p = row + x * 4;
      unsigned a = p[3];
      // Half of alpha is added to round to nearest: 64 at alpha 128 gives (16320 + 64) / 128 =
      // 128. Alpha 0 would divide by zero, and the cap holds colours larger than their alpha at
      // 255.
      for (int c = 0; c < 3; ++c) p[c] = a == 0 ? 0 : static_cast<guchar>(std::min(255u, (p[c] * 255u + a / 2) / a));
    }
  }
  // The caller owns this reference and releases it with g_object_unref.
  return pb;
}

}  // namespace theme_icon
