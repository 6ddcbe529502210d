/*
 * Turns an icon kind into fills and strokes on a canvas. draw_icon picks the branch: most kinds
 * first lay down a coloured tile or a page with a folded corner and then draw their sign on it,
 * while folders and images paint the whole shape themselves. The public functions derive s, the
 * tile's side over 52, and lengths written as a number times s grow with the tile. Later shapes
 * cover earlier ones, so the order of the calls is part of the picture.
 */
#include "modules/native_dock/icons/icons.h"

#include <cmath>

namespace native_dock::icons {

using render::Canvas;
using render::circle;
using render::fill;
using render::pack;
using render::Path;
using render::rrect;

namespace {

// Alpha sits in the top byte of a packed colour, so white(240) is 0xF0FFFFFF and black(96) is
// 0x60000000.
constexpr uint32_t white(uint8_t a) { return 0x00FFFFFFu | (uint32_t{a} << 24); }
constexpr uint32_t black(uint8_t a) { return uint32_t{a} << 24; }
uint32_t pick(bool dark, uint32_t d, uint32_t l) { return dark ? d : l; }

// The first point starts the path and the others extend it; closing it joins the last point back
// to the first, so callers don't repeat the start.
void polygon(Canvas& c, std::initializer_list<render::Point> pts, uint32_t colour) {
  Path p;
  bool first = true;
  for (auto pt : pts) {
    if (first) {
      p.move_to(pt.x, pt.y);
      first = false;
    } else {
      p.line_to(pt.x, pt.y);
    }
  }
  p.close();
  fill(c, std::move(p).finish(), colour);
}

// Widths and tops are in grid units. The first bar starts at 20.5, below the page's fold, which
// ends at 15, and a width of 22 runs from 14 to 36, inside the page's 10.5 to 41.5. The radius is
// half the bar's height, which gives round ends.
void text_lines(Canvas& c, float x, float y, float s, const float (&widths)[4], uint32_t colour) {
  const float tops[4] = {20.5f, 26.0f, 31.5f, 37.0f};
  for (int i = 0; i < 4; ++i) fill(c, rrect(x + 14 * s, y + tops[i] * s, widths[i] * s, 1.8f * s, 0.9f * s), colour);
}

// Centres by the measured width: text 20 wide in a box of 52 starts 16 right of left, plus shift.
// Without a font nothing is drawn, and the tile stays without its text.
void centred_text(Canvas& c, const render::Font* font, const char* text, uint32_t colour, float left, float top,
                  float size, float box, float shift) {
  if (!font) return;
  float w = render::measure_text(*font, text, size);
  render::draw_text_alpha(c, *font, text, colour, left + (box - w) / 2 + shift, top, size, 1.0f);
}

void draw_audio(Canvas& c, float cx, float cy, float s) {
  uint32_t col = white(240);
  circle(c, col, cx - 4.5f * s, cy + 5 * s, 4.2f * s);
  // The stroke never gets thinner than 1: at s = 0.5 the scaled width would be 0.9. The stem at
  // -0.5 overlaps the note head, whose right edge is at -0.3, so the two read as one shape.
  float w = std::max(1.8f * s, 1.0f);
  render::stroke(c, render::line(cx - 0.5f * s, cy + 5 * s, cx - 0.5f * s, cy - 8.5f * s), col, w, render::Cap::Round);
  Path flag;
  flag.move_to(cx - 0.5f * s, cy - 8.5f * s).quad_to(cx + 6 * s, cy - 7 * s, cx + 4 * s, cy - 2 * s);
  render::stroke(c, std::move(flag).finish(), col, w, render::Cap::Round);
}

void draw_archive(Canvas& c, float x, float y, float S, float cx, float s) {
  fill(c, rrect(cx - 1 * s, y + 11 * s, 2 * s, S - 22 * s, 0.5f * s), pack(255, 243, 214, 230));
  // How many teeth fit on each side of the zip, with a pitch of 1.8 * 2.2 = 3.96 units. On the 52
  // grid that is 26 / 3.96 = 6.56, cut to 6; the lower bound keeps at least one.
  int n = static_cast<int>(std::max((S - 26 * s) / (1.8f * 2.2f * s), 1.0f));
  for (int i = 0; i < n; ++i) {
    float yi = y + 13 * s + static_cast<float>(i) * 3.96f * s;
    fill(c, rrect(cx - 5 * s, yi, 4.2f * s, 2.2f * s, 0.8f * s), pack(255, 236, 200, 200));
    // The right tooth sits half a pitch (1.98) lower than the left one, so the two sides
    // interlock.
    fill(c, rrect(cx + 3 * s, yi + 1.98f * s, 4.2f * s, 2.2f * s, 0.8f * s), pack(255, 236, 200, 200));
  }
  // The slider comes last because it has to cover the strip and part of the first left tooth.
  fill(c, rrect(cx - 2.8f * s, y + 13 * s, 5.6f * s, 3 * s, 1.5f * s), pack(255, 248, 224, 245));
  (void)x;
}

void draw_sheet(Canvas& c, float x, float y, float S, float s) {
  // On the 52 grid g is 27 and a cell is 9, so the lines fall at 12.5, 21.5, 30.5 and 39.5.
  float x0 = x + 12.5f * s, y0 = y + 12.5f * s, g = S - 25 * s, cell = g / 3;
  fill(c, rrect(x0, y0, cell, cell, 1.2f * s), white(95));
  fill(c, rrect(x0 + cell, y0 + cell, cell, cell, 1.2f * s), white(60));
  float w = std::max(1.0f * s, 0.7f);
  // Three cells need four lines, hence k up to and including 3. They are drawn after the two
  // shaded cells, whose edges they cover.
  for (int k = 0; k <= 3; ++k) {
    float at = x0 + static_cast<float>(k) * g / 3;
    render::stroke(c, render::line(at, y0, at, y0 + g), white(190), w);
  }
  for (int k = 0; k <= 3; ++k) {
    float at = y0 + static_cast<float>(k) * g / 3;
    render::stroke(c, render::line(x0, at, x0 + g, at), white(190), w);
  }
}

void draw_slides(Canvas& c, float x, float y, float S, float s) {
  // The bars stand on b and grow upwards from it: on the 52 grid b is 37, so the bar of height 12
  // starts at 25.
  float b = y + S - 15 * s;
  const float offsets[4] = {0, 5, 10, 15};
  const float heights[4] = {5.5f, 10, 7.5f, 12};
  for (int i = 0; i < 4; ++i) {
    fill(c, rrect(x + 14 * s + offsets[i] * s, b - heights[i] * s, 3.8f * s, heights[i] * s, 1 * s),
         pack(255, 248, 238, 220));
  }
  fill(c, rrect(x + 13 * s, b + 1 * s, S - 26 * s, 1 * s, 0.5f * s), pack(255, 248, 238, 180));
}

void draw_folder(Canvas& c, const theme::DockPalette& palette, float x, float y, float S,
                 float s) {
  bool dark = palette.is_dark;
  // On the 52 grid W is 36 and the tab height t is 6.48. The body starts 0.65 * t = 4.2 below the
  // tab's top, so it covers the tab's lower part and leaves no gap between them.
  float X = x + 8 * s, Y = y + 8 * s, W = S - 16 * s, t = 0.18f * W;
  // Painted first, this shadow stays visible only where it reaches below the body's bottom edge at
  // Y + W.
  fill(c, rrect(X + 1.5f * s, Y + W - 1 * s, W - 3 * s, 2 * s, 4 * s), pick(dark, black(96), pack(160, 110, 30, 90)));
  fill(c, rrect(X, Y, 0.42f * W, t, 3 * s), pick(dark, pack(196, 158, 80, 240), pack(220, 180, 76, 246)));
  fill(c, rrect(X, Y + 0.65f * t, W, W - 0.65f * t, 4 * s),
       pick(dark, pack(218, 178, 96, 240), pack(245, 200, 96, 246)));
  fill(c, rrect(X + 2 * s, Y + 0.65f * t + 1 * s, W - 4 * s, 1.4f * s, 2 * s), white(dark ? 60 : 90));
  fill(c, rrect(X, Y + 0.65f * t - 0.6f * s, W, 0.6f * s, 0), black(dark ? 50 : 40));
}

// Fills the square with the picture, cropped rather than stretched, and returns false before
// drawing anything if it can't, so that the caller can draw the landscape instead.
bool draw_thumbnail(Canvas& c, const render::Pixmap& pic, float X, float Y, float W, float Rr, float s) {
  auto box = rrect(X, Y, W, W, Rr);
  if (!box) return false;
  float w = static_cast<float>(pic.width()), h = static_cast<float>(pic.height());
  // The larger ratio makes the picture cover the box: 400 x 200 in a box of 40 gives max(0.1, 0.2)
  // = 0.2, so it is drawn 80 x 40 and shifted by -20, losing 20 on each side. A zero width or
  // height gives an infinite or NaN scale, which the next test turns away.
  float k = std::max(W / w, W / h);
  if (!(k > 0.0f) || !std::isfinite(k)) return false;
  cairo_t* cr = c.cr();
  cairo_save(cr);
  // The clip is set before the translate and scale because the box is in canvas coordinates; after
  // them the rounded corners would be moved and scaled with the picture.
  box->replay(cr);
  cairo_clip(cr);
  cairo_translate(cr, X + (W - w * k) / 2, Y + (W - h * k) / 2);
  cairo_scale(cr, k, k);
  // cairo fixes a source to the transform in force when it is set, so this has to follow the
  // scale. The filter belongs to the pattern made here and can only be set afterwards.
  cairo_set_source_surface(cr, pic.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
  // Drops the clip and the transform, so the outline and the highlight below are in canvas
  // coordinates again.
  cairo_restore(cr);
  render::stroke(c, rrect(X + 0.5f, Y + 0.5f, W - 1, W - 1, Rr), white(18), 1.0f);
  fill(c, rrect(X + 1.5f, Y + 1, W - 3, 0.9f * s, 0.4f * Rr), white(34));
  return true;
}

void draw_landscape(Canvas& c, bool dark, float X, float Y, float W, float Rr, float s) {
  // The sky reaches one unit past the middle, under the lower half, so no seam shows between them.
  fill(c, rrect(X, Y, W, W / 2 + 1 * s, Rr), pick(dark, pack(96, 152, 212, 230), pack(180, 212, 238, 240)));
  fill(c, rrect(X, Y + W / 2, W, W / 2, Rr), pick(dark, pack(74, 126, 188, 230), pack(156, 198, 232, 240)));
  circle(c, pack(255, 224, 120, 245), X + 0.32f * W, Y + 0.34f * W, 3 * s);
  // Maps fractions of the square to canvas points, with 0, 0 at its top left: for W = 40, at(0.42,
  // 0.46) is X + 16.8, Y + 18.4.
  auto at = [X, Y, W](float fx, float fy) { return render::Point{X + fx * W, Y + fy * W}; };
  polygon(c, {at(0.10f, 0.88f), at(0.42f, 0.46f), at(0.62f, 0.70f), at(0.70f, 0.62f), at(0.96f, 0.88f)},
          pack(58, 96, 74, 235));
  polygon(c, {at(0.36f, 0.88f), at(0.56f, 0.56f), at(0.78f, 0.88f)}, pack(92, 146, 112, 225));
  render::stroke(c, rrect(X + 0.5f, Y + 0.5f, W - 1, W - 1, Rr), white(28), 1.0f);
}

}  // namespace

void draw_tile_surface(Canvas& c, uint32_t colour, bool dark, float x, float y, float S) {
  float s = S / 52.0f;
  float left = x + 7 * s, top = y + 7 * s, side = S - 14 * s;
  fill(c, rrect(left, top, side, side, 8 * s), colour);
  fill(c, rrect(left + 2, top, side - 4, 1 * s, 4 * s), white(dark ? 36 : 24));
  fill(c, rrect(left + 2, top + 1 * s, side - 4, 0.6f * s, 2.4f * s), white(dark ? 18 : 12));
  fill(c, rrect(left + 3, top + side - 0.8f * s, side - 6, 0.8f * s, 2.4f * s), black(dark ? 70 : 40));
}

// Traces the page clockwise from the top left. The top right corner is cut diagonally by f for the
// fold, and the other three are rounded by r. On the 52 grid the page is 31 wide and 38 high.
void draw_paper_base(Canvas& c, uint32_t colour, bool dark, float x, float y, float S) {
  float s = S / 52.0f;
  float L = x + 10.5f * s, T = y + 7 * s, w = S - 21 * s, h = S - 14 * s, R = L + w, B = T + h;
  float f = 8 * s, r = 3.5f * s;
  Path page;
  page.move_to(L + r, T)
      .line_to(R - f, T)
      .line_to(R, T + f)
      .line_to(R, B - r)
      .quad_to(R, B, R - r, B)
      .line_to(L + r, B)
      .quad_to(L, B, L, B - r)
      .line_to(L, T + r)
      .quad_to(L, T, L + r, T)
      .close();
  fill(c, std::move(page).finish(), colour);
  // Darkens one channel by 24 and stops at 0, since an unsigned subtraction would wrap: 88 becomes
  // 64 and 10 becomes 0. The alpha is passed on unchanged.
  auto lower = [](uint32_t v) { return v > 24 ? v - 24 : 0; };
  uint32_t folded = pack(static_cast<uint8_t>(lower(colour & 0xFF)), static_cast<uint8_t>(lower((colour >> 8) & 0xFF)),
                         static_cast<uint8_t>(lower((colour >> 16) & 0xFF)), static_cast<uint8_t>(colour >> 24));
  // The flap is the triangle just inside the diagonal cut, so it completes the page's outline
  // instead of sticking out of it.
  polygon(c, {{R - f, T}, {R, T + f}, {R - f, T + f}}, folded);
  fill(c, rrect(L + 1, T + 1, w - f - 2, 0.8f * s, 1), white(dark ? 45 : 28));
}

void draw_icon(Canvas& c, render::IconKind kind, const stash::StashItem* item, thumbnails::ThumbnailCache* cache,
               const render::Font* font, const theme::DockPalette& palette, float x, float y, float S) {
  using render::IconKind;
  bool dark = palette.is_dark;
  float s = S / 52.0f;
  float cx = x + S / 2, cy = y + S / 2;
  switch (kind) {
    case IconKind::Video:
      draw_tile_surface(c, pick(dark, pack(32, 34, 44, 240), pack(52, 54, 64, 240)), dark, x, y, S);
      polygon(c, {{cx - 4.55f * s, cy - 6.65f * s}, {cx + 6.65f * s, cy}, {cx - 4.55f * s, cy + 6.65f * s}},
              pack(240, 246, 255, 245));
      return;
    case IconKind::Audio:
      draw_tile_surface(c, pick(dark, pack(160, 100, 220, 235), pack(140, 82, 208, 240)), dark, x, y, S);
      draw_audio(c, cx, cy, s);
      return;
    case IconKind::Archive:
      draw_tile_surface(c, pick(dark, pack(188, 148, 88, 235), pack(170, 128, 68, 240)), dark, x, y, S);
      draw_archive(c, x, y, S, cx, s);
      return;
    case IconKind::Pdf:
      draw_tile_surface(c, pack(220, 52, 52, 235), dark, x, y, S);
      centred_text(c, font, "PDF", 0xFFFFFFu, x, y + (S - 12 * s) / 2 - 0.5f * s, 12 * s, S, 0.4f);
      return;
    case IconKind::Document: {
      draw_paper_base(c, pick(dark, pack(88, 152, 232, 235), pack(66, 130, 222, 240)), dark, x, y, S);
      const float widths[4] = {22, 16, 22, 12};
      text_lines(c, x, y, s, widths, pack(240, 246, 255, 210));
      return;
    }
    case IconKind::Sheet:
      draw_tile_surface(c, pick(dark, pack(58, 180, 118, 235), pack(42, 160, 96, 240)), dark, x, y, S);
      draw_sheet(c, x, y, S, s);
      return;
    case IconKind::Slides:
      draw_tile_surface(c, pick(dark, pack(232, 148, 70, 235), pack(222, 130, 48, 240)), dark, x, y, S);
      draw_slides(c, x, y, S, s);
      return;
    case IconKind::Text: {
      draw_paper_base(c, pick(dark, pack(230, 234, 242, 230), pack(250, 252, 255, 245)), dark, x, y, S);
      const float widths[4] = {22, 18, 22, 14};
      text_lines(c, x, y, s, widths, pack(20, 24, 32, 180));
      return;
    }
    case IconKind::Code:
      draw_paper_base(c, pick(dark, pack(56, 68, 102, 240), pack(228, 236, 252, 245)), dark, x, y, S);
      centred_text(c, font, "</>", pick(dark, pack(170, 220, 245, 255), pack(52, 110, 182, 255)), x,
                   y + (S - 12.5f * s) / 2, 12.5f * s, S, 0.5f * s);
      return;
    case IconKind::Generic:
      draw_paper_base(c, pick(dark, pack(156, 170, 196, 230), pack(212, 220, 236, 240)), dark, x, y, S);
      return;
    case IconKind::Folder:
      draw_folder(c, palette, x, y, S, s);
      return;
    case IconKind::Image: {
      // Images take 40 of the 52 units, slightly more than the 38 of a plain tile surface.
      float X = x + 6 * s, Y = y + 6 * s, W = S - 12 * s, Rr = 7 * s;
      if (item && cache) {
        // A missing picture and one that can't be drawn both fall through to the landscape, as
        // does a call without an item or a cache.
        if (auto pic = cache->get(item->id, item->preview); pic && draw_thumbnail(c, *pic, X, Y, W, Rr, s)) return;
      }
      draw_landscape(c, dark, X, Y, W, Rr, s);
      return;
    }
  }
}

}  // namespace native_dock::icons
