#pragma once
// How the dock's frame shows on a screen without a compositor, where the X
// server shows a window's colour bytes as they are and ignores its alpha:
// the window is cut to the frame's solid part, and the pixels kept show
// their own colour at full strength (a half-covered edge pixel of a light
// bar is light, not darkened toward black).

#include <cstdint>
#include <vector>

#include "platform/dock_ports.h"

namespace platform::linux {

struct Run {
  int x = 0, y = 0, width = 0;
  friend bool operator==(const Run&, const Run&) = default;
};

// The pixels whose alpha is at least half the frame's highest, as row runs.
// Relative to the highest, so a frame faded as a whole (a reveal, a fade)
// keeps one outline, bar and tiles together; a soft shadow stays out.
std::vector<Run> solid_runs(const PixelFrame& f);

// The frame's pixels (premultiplied, alpha in byte 3) into `out` (same
// size, tightly packed rows), each made opaque with its colour divided by
// its alpha.
void opaque_pixels(const PixelFrame& f, uint8_t* out, int out_stride);

}  // namespace platform::linux
