/*
 * Paints what follows the item tiles on the bar: a divider, the overflow tile, spinner
 * placeholders for pending adds, the plus sign of an empty bar and the three menu dots. A running
 * x and the index j advance together from slot to slot, so each tile is drawn at the size measured
 * for it. The overflow and menu rectangles go into the frame output for hit testing.
 */
#include <string>

#include "modules/native_dock/render/painting.h"

namespace native_dock::render {

void paint_bar_extras(PaintContext& p, float x, FrameOutput& out) {
  Canvas& c = p.canvas;
  const theme::DockPalette& pal = p.in.palette;
  const SlotModel& m = p.slots;
  size_t j = m.visible;
  auto next_size = [&p, &j] { return j < p.sizes.size() ? p.sizes[j] : kTile; };

  // The line covers x - 4.5 to x - 3.5, the middle of an 8-point gap that ends at x.
  if (m.visible > 0 && m.pending > 0) {
    fill(c, rrect(x - 4.5f, p.bar_y + 26.0f, 1.0f, 28.0f, 0.5f), pal.divider.packed());
  }

  if (m.overflow) {
    float s = next_size();
    float y = p.bar_y + (80.0f - s) / 2.0f;
    draw_item_bg(c, p.in.overflow_hovered ? 1 : 0, pal, x, y, s, 1.0f);
    // The stacked cards are drawn for a 52-point tile and scale with it, so they grow under the
    // pointer too.
    float k = s / 52.0f;
    float cw = 20.0f * k, ch = 24.0f * k, cr = 2.5f * k;
    float x0 = x + (s - cw) / 2.0f, y0 = y + (s - ch) / 2.0f;
    uint32_t card = pal.overflow_card.packed();
    fill(c, rrect(x0 + 5.0f * k, y0 - 5.0f * k, cw, ch, cr), with_alpha(card, scale_alpha(pal.overflow_card.a, 0.4f)));
    fill(c, rrect(x0 + 2.5f * k, y0 - 2.5f * k, cw, ch, cr),
         with_alpha(card, scale_alpha(pal.overflow_card.a, 0.55f)));
    fill(c, rrect(x0, y0, cw, ch, cr), card);
    if (p.in.font) {
      uint32_t limit = clamp_slot_limit(p.in.slot_limit);
      // The overflow tile uses up one slot, hence the + 1: 10 items at a limit of 8 show 7 tiles
      // and "+3". The limit must be clamped as it was for the slot model; overflow then means more
      // items than limit, and the unsigned subtraction can't wrap.
      std::string count = "+" + std::to_string(p.items.size() - limit + 1);
      float tw = measure_text(*p.in.font, count, 12.0f * k);
      draw_text_alpha(c, *p.in.font, count, pal.badge_mark.packed(), x0 + (cw - tw) / 2.0f, y0 + 6.0f * k - 1.0f,
                      12.0f * k, 1.0f);
    }
    // The target is as tall as the bar, not the tile, so the strips above and below the tile also
    // count.
    out.overflow_rect = HitRect{x, p.bar_y, s, 80.0f};
    x += s + 8.0f;
    ++j;
  }

  for (uint32_t i = 0; i < m.pending; ++i) {
    float s = next_size();
    float y = p.bar_y + (80.0f - s) / 2.0f;
    draw_item_bg(c, 0, pal, x, y, s, 1.0f);
    draw_spinner(c, p.in.frame_counter, pal, x + s / 2.0f, y + s / 2.0f, 0.32f * s);
    x += s + 8.0f;
    ++j;
  }

  if (m.slots == 0) {
    float cx = p.bar_x + 134.0f, cy = p.bar_y + 40.0f;
    circle(c, pal.empty_disc.packed(), cx, cy, 20.0f);
    fill(c, rrect(cx - 9.0f, cy - 1.5f, 18.0f, 3.0f, 1.5f), pal.empty_plus.packed());
    fill(c, rrect(cx - 1.5f, cy - 9.0f, 3.0f, 18.0f, 1.5f), pal.empty_plus.packed());
  }

  // Measured from the bar's left edge by the sums that gave its width, leaving 14 points on the
  // right. Three 52-point tiles put the button at 14 + 3 * 60 = 194 in a 244-point bar; the empty
  // 268-point bar has it at 218.
  float x_mb = p.bar_x + 218.0f;
  if (m.slots > 0) {
    x_mb = p.bar_x + 14.0f;
    for (size_t k = 0; k < m.slots; ++k) x_mb += (k < p.sizes.size() ? p.sizes[k] : kTile) + 8.0f;
  }
  for (int d = -1; d <= 1; ++d) {
    circle(c, pal.menu_dots.packed(), x_mb + 18.0f + 7.0f * static_cast<float>(d), p.bar_y + 40.0f, 2.5f);
  }
  out.menu_button = {x_mb, p.bar_y + 22.0f, 36.0f, 36.0f};
}

}  // namespace native_dock::render
