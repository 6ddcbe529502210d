/*
 * Builds vector shapes and paints them through cairo. A Path records operations and their
 * coordinates in two parallel lists; finish checks the shape and hands it over, and replay feeds
 * it to a cairo context. The shape helpers return none for a degenerate or non-finite shape, and
 * fill and stroke skip none, so callers can pass results straight on. Colours travel as packed
 * 32-bit values with red in the lowest byte and alpha in the highest.
 */
#include "modules/native_dock/render/primitives.h"

#include <algorithm>
#include <cmath>

#include "modules/native_dock/theme/palette.h"

namespace native_dock::render {

// The end point is remembered because quad_to needs the current point.
Path& Path::move_to(float x, float y) {
  ops_.push_back(Op::Move);
  xy_.insert(xy_.end(), {x, y});
  last_x_ = x;
  last_y_ = y;
  return *this;
}

Path& Path::line_to(float x, float y) {
  ops_.push_back(Op::Line);
  xy_.insert(xy_.end(), {x, y});
  last_x_ = x;
  last_y_ = y;
  return *this;
}

Path& Path::quad_to(float cx, float cy, float x, float y) {
  // The cubic with controls two thirds of the way to the quadratic's.
  float x0 = last_x_, y0 = last_y_;
  // From (0, 0) with control (3, 0) to (3, 3), the cubic's controls are (2, 0) and (3, 1).
  return cubic_to(x0 + 2.0f / 3.0f * (cx - x0), y0 + 2.0f / 3.0f * (cy - y0), x + 2.0f / 3.0f * (cx - x),
                  y + 2.0f / 3.0f * (cy - y), x, y);
}

Path& Path::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  ops_.push_back(Op::Cubic);
  xy_.insert(xy_.end(), {c1x, c1y, c2x, c2y, x, y});
  last_x_ = x;
  last_y_ = y;
  return *this;
}

// Leaves the remembered end point alone, so a new outline after this should begin with move_to; a
// quad_to would compute from the old point.
Path& Path::close() {
  ops_.push_back(Op::Close);
  return *this;
}

// Consumes the builder. Needs two points or more, all finite, control points included. Only a
// shape collapsed in both directions is refused, so a horizontal or vertical line passes.
std::optional<Path> Path::finish() && {
  if (xy_.size() < 4) return std::nullopt;
  float min_x = xy_[0], max_x = xy_[0], min_y = xy_[1], max_y = xy_[1];
  for (size_t i = 0; i < xy_.size(); i += 2) {
    if (!std::isfinite(xy_[i]) || !std::isfinite(xy_[i + 1])) return std::nullopt;
    min_x = std::min(min_x, xy_[i]);
    max_x = std::max(max_x, xy_[i]);
    min_y = std::min(min_y, xy_[i + 1]);
    max_y = std::max(max_y, xy_[i + 1]);
  }
  if (min_x == max_x && min_y == max_y) return std::nullopt;
  return std::move(*this);
}

void Path::replay(cairo_t* cr) const {
  // Drops whatever path the context still holds, so shapes never merge.
  cairo_new_path(cr);
  // k must advance by exactly what each operation stored, 2, 2, 6 or 0, or the coordinates after
  // it go to the wrong operation.
  size_t k = 0;
  for (Op op : ops_) {
    switch (op) {
      case Op::Move:
        cairo_move_to(cr, xy_[k], xy_[k + 1]);
        k += 2;
        break;
      case Op::Line:
        cairo_line_to(cr, xy_[k], xy_[k + 1]);
        k += 2;
        break;
      case Op::Cubic:
        cairo_curve_to(cr, xy_[k], xy_[k + 1], xy_[k + 2], xy_[k + 3], xy_[k + 4], xy_[k + 5]);
        k += 6;
        break;
      case Op::Close:
        cairo_close_path(cr);
        break;
    }
  }
}

// These settings hold for the context's lifetime; fill and stroke set the colour, line width and
// cap themselves on each use.
Canvas::Canvas(Pixmap& pixmap) : pixmap_(pixmap), cr_(cairo_create(pixmap.surface())) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_FAST);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_set_miter_limit(cr_, 4.0);
  cairo_set_tolerance(cr_, 0.25);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
}

Canvas::~Canvas() { cairo_destroy(cr_); }

uint32_t pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Opaque red is 0xFF0000FF, half-transparent red 0x800000FF.
  return r | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
}

uint32_t with_alpha(uint32_t colour, uint8_t alpha) { return (colour & 0x00FFFFFFu) | (uint32_t{alpha} << 24); }

uint8_t scale_alpha(uint8_t alpha, float factor) { return theme::round_channel(alpha * factor); }

// The radius shrinks to half the shorter side: 14 on a 190 x 10 box becomes 5. Corners are
// quadratic curves with the box corner as control, so they only approximate circular arcs.
std::optional<Path> rrect(float x, float y, float w, float h, float radius) {
  // std::fmin ignores a NaN operand.
  float r = std::fmin(std::fmin(radius, w / 2.0f), h / 2.0f);
  Path p;
  p.move_to(x + r, y)
      .line_to(x + w - r, y)
      .quad_to(x + w, y, x + w, y + r)
      .line_to(x + w, y + h - r)
      .quad_to(x + w, y + h, x + w - r, y + h)
      .line_to(x + r, y + h)
      .quad_to(x, y + h, x, y + h - r)
      .line_to(x, y + r)
      .quad_to(x, y, x + r, y)
      .close();
  return std::move(p).finish();
}

std::optional<Path> arc_path(float cx, float cy, float r, float start, float sweep) {
  constexpr float kQuarter = 1.5707964f;
  float q = std::fabs(sweep) / kQuarter;
  // One cubic per quarter turn or part of one: a sweep of 200 degrees gives q 2.22 and three
  // pieces. The cap of 64 keeps the cast in range; a NaN sweep gets one piece, which finish then
  // refuses.
  int n = std::isnan(q) ? 1 : std::max(static_cast<int>(std::ceil(std::min(q, 64.0f))), 1);
  float d = sweep / static_cast<float>(n);
  // The control distance for a piece of angle d, as a share of the radius; a quarter turn gives
  // about 0.5523. A negative sweep makes d and k negative, so the arc runs the other way.
  float k = 4.0f / 3.0f * std::tan(d / 4.0f);
  Path p;
  p.move_to(cx + r * std::cos(start), cy + r * std::sin(start));
  for (int i = 0; i < n; ++i) {
    float a = start + static_cast<float>(i) * d;
    float b = a + d;
    float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    p.cubic_to(cx + r * ca - k * r * sa, cy + r * sa + k * r * ca, cx + r * cb + k * r * sb, cy + r * sb - k * r * cb,
               cx + r * cb, cy + r * sb);
  }
  return std::move(p).finish();
}

std::optional<Path> line(float x0, float y0, float x1, float y1) {
  Path p;
  p.move_to(x0, y0).line_to(x1, y1);
  return std::move(p).finish();
}

namespace {

void set_colour(cairo_t* cr, uint32_t c) {
  // cairo takes straight, not premultiplied, colour here.
  cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}

}  // namespace

void fill(Canvas& c, const std::optional<Path>& path, uint32_t colour) {
  if (!path || (colour >> 24) == 0) return;
  cairo_t* cr = c.cr();
  path->replay(cr);
  set_colour(cr, colour);
  cairo_fill(cr);
}

void stroke(Canvas& c, const std::optional<Path>& path, uint32_t colour, float width, Cap cap) {
  // The negated comparison also catches a NaN width.
  if (!path || (colour >> 24) == 0 || !(width > 0.0f) || !std::isfinite(width)) return;
  cairo_t* cr = c.cr();
  path->replay(cr);
  set_colour(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, cap == Cap::Round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_stroke(cr);
}

void circle(Canvas& c, uint32_t colour, float cx, float cy, float r) {
  // The quarter-turn factor from arc_path: radius 10 puts the controls 5.523 from each extreme
  // point.
  float k = 0.5523f * r;
  Path p;
  p.move_to(cx, cy - r)
      .cubic_to(cx + k, cy - r, cx + r, cy - k, cx + r, cy)
      .cubic_to(cx + r, cy + k, cx + k, cy + r, cx, cy + r)
      .cubic_to(cx - k, cy + r, cx - r, cy + k, cx - r, cy)
      .cubic_to(cx - r, cy - k, cx - k, cy - r, cx, cy - r)
      .close();
  fill(c, std::move(p).finish(), colour);
}

}  // namespace native_dock::render
