#pragma once
// The shapes of the dock: rounded rectangles, circles and arcs, filled and
// stroked with one paint (solid colour, anti-aliased, source-over, no
// transform). A path that cannot be built draws nothing.

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "modules/native_dock/render/pixmap.h"

namespace native_dock::render {

struct Point {
  float x = 0, y = 0;
};

// Move, line, cubic and close; quadratics are stored as their exact cubics.
class Path {
 public:
  Path& move_to(float x, float y);
  Path& line_to(float x, float y);
  Path& quad_to(float cx, float cy, float x, float y);
  Path& cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  Path& close();
  // None when a coordinate is not finite or the path is a single point
  // (or empty): such a path is never handed to cairo.
  std::optional<Path> finish() &&;

  void replay(cairo_t* cr) const;
  size_t cubics() const { return static_cast<size_t>(std::count(ops_.begin(), ops_.end(), Op::Cubic)); }
  bool closed() const { return !ops_.empty() && ops_.back() == Op::Close; }

 private:
  enum class Op : uint8_t { Move, Line, Cubic, Close };
  std::vector<Op> ops_;
  std::vector<float> xy_;
  float last_x_ = 0, last_y_ = 0;
};

// A frame pixmap being painted.
class Canvas {
 public:
  explicit Canvas(Pixmap& pixmap);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  Pixmap& pixmap() const { return pixmap_; }

 private:
  Pixmap& pixmap_;
  cairo_t* cr_;
};

enum class Cap : uint8_t { Butt, Round };

// Colours are packed straight RGBA, red in the lowest byte.
uint32_t pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// The colour with its alpha byte replaced.
uint32_t with_alpha(uint32_t colour, uint8_t alpha);
// alpha x factor rounded half away from zero, clamped to 0..255.
uint8_t scale_alpha(uint8_t alpha, float factor);

std::optional<Path> rrect(float x, float y, float w, float h, float radius);
std::optional<Path> arc_path(float cx, float cy, float r, float start, float sweep);
// A straight segment (for the drawn glyph strokes).
std::optional<Path> line(float x0, float y0, float x1, float y1);

void fill(Canvas& c, const std::optional<Path>& path, uint32_t colour);
void stroke(Canvas& c, const std::optional<Path>& path, uint32_t colour, float width, Cap cap = Cap::Butt);
void circle(Canvas& c, uint32_t colour, float cx, float cy, float r);

}  // namespace native_dock::render
