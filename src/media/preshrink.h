#pragma once
// vips' Lanczos3 reducers take at most a factor of about 333 on one axis
// (their kernel grows with the factor); a stronger shrink first divides the
// axis by a whole number with a box filter, leaving the reducer the rest.

#include <vips/vips8>

namespace media {

// Factors up to this are left to the reducer whole.
inline constexpr double kMaxReduceFactor = 256;

// The whole-number box shrink that brings `factor` within kMaxReduceFactor
// (1 when it already is).
int preshrink_factor(double factor);

// `in` box-shrunk on each axis whose reduction to width x height needs it;
// `in` itself when neither does. The caller reduces what comes back.
vips::VImage preshrink_for(const vips::VImage& in, int width, int height);

}  // namespace media
