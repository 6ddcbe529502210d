/*
 * Works out a whole-number box shrink for each axis on its own, so one axis can be shrunk while
 * the other is left alone.
 */
#include "media/preshrink.h"

#include <cmath>

namespace media {

int preshrink_factor(double factor) {
  if (!(factor > kMaxReduceFactor)) return 1;
  // A factor of 600 gives ceil(600 / 256) = 3, which leaves 200 for the reducer.
  return static_cast<int>(std::ceil(factor / kMaxReduceFactor));
}

vips::VImage preshrink_for(const vips::VImage& in, int width, int height) {
  vips::VImage out = in;
  const int h = preshrink_factor(static_cast<double>(in.width()) / width);
  if (h > 1) out = out.shrinkh(h);
  const int v = preshrink_factor(static_cast<double>(in.height()) / height);
  if (v > 1) out = out.shrinkv(v);
  return out;
}

}  // namespace media
