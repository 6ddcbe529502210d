#pragma once
// An RGBA image passed between the icon functions.

#include <cstdint>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace theme_icon {

struct IconBitmap {
  std::vector<uint8_t> pixels;  // R, G, B, A per pixel, rows top to bottom
  uint32_t width = 0;
  uint32_t height = 0;
  bool premultiplied = false;   // the rasteriser's form; decoded PNGs are straight
};

// A new pixbuf (straight alpha, as GDK wants it) holding a copy of `b`;
// null when the bitmap's buffer does not match its size.
GdkPixbuf* to_pixbuf(const IconBitmap& b);

}  // namespace theme_icon
