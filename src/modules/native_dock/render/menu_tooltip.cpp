/*
 * Paints the two panels that float above the bar, the menu and the tooltip, in canvas coordinates.
 * Both take their place from the bar's position, fade with an animated factor t and append their
 * rectangle to p.painted. The menu also reports its row rectangles to the caller. The tooltip
 * picks one of three layouts, sizes itself from the measured text and leaves the picture part to
 * paint_preview_area.
 */
#include <algorithm>
#include <cmath>

#include "modules/native_dock/render/kinds.h"
#include "modules/native_dock/render/painting.h"
#include "modules/native_dock/render/preview.h"

namespace native_dock::render {

void paint_menu(PaintContext& p, std::vector<HitRect>& menu_rects) {
  const auto& labels = p.in.menu_labels;
  if (labels.empty()) return;
  Canvas& c = p.canvas;
  const theme::DockPalette& pal = p.in.palette;
  float t = std::clamp(p.anim.menu_progress, 0.0f, 1.0f);
  // Rows of 34 with 6 free above and below: three labels give 114.
  float mh = 34.0f * static_cast<float>(labels.size()) + 12.0f;
  float W = static_cast<float>(p.width);
  float px = (W - 190.0f) / 2.0f;
  if (p.in.menu.tag == OpenMenu::Tag::Item) {
    float k = static_cast<float>(p.in.menu.tile);
    // Centred on slot k where it lies without magnification: 14 inside the bar, 60 per slot, 26 to
    // the tile's middle, less half the menu's 190. With bar_x 28 and k 0 that is -27, so the left
    // limit 28 applies; 218 is the menu's width plus a right margin of 28.
    px = std::min(W - 218.0f, std::max(28.0f, p.bar_x + 14.0f + 60.0f * k + 26.0f - 95.0f));
  }
  // Starts 4 lower and rises into place as t reaches 1.
  float py = p.bar_y - 8.0f - mh + 4.0f * (1.0f - t);
  auto panel = rrect(px, py, 190.0f, mh, 14.0f);
  p.painted.push_back({px, py, 190.0f, mh});
  fill(c, panel, with_alpha(pal.menu_fill.packed(), scale_alpha(pal.menu_fill.a, t)));
  stroke(c, panel, with_alpha(pal.menu_border.packed(), scale_alpha(pal.menu_border.a, t)), 1.0f);
  for (size_t i = 0; i < labels.size(); ++i) {
    float top = py + 6.0f + 34.0f * static_cast<float>(i);
    // Pushed in label order and at the animated position, so the rectangles' order matches the row
    // numbers in hovered_menu_row.
    menu_rects.push_back({px, top, 190.0f, 34.0f});
    if (p.in.hovered_menu_row && *p.in.hovered_menu_row == i) {
      fill(c, rrect(px + 4.0f, top + 2.0f, 182.0f, 30.0f, 8.0f),
           with_alpha(pal.menu_row_hover.packed(), scale_alpha(pal.menu_row_hover.a, t)));
    }
    if (p.in.font) {
      bool danger = labels[i] == "Delete File" || labels[i] == "Release";
      draw_text_alpha(c, *p.in.font, labels[i], danger ? pal.text_danger.packed() : pal.text.packed(), px + 16.0f,
                      top + 9.0f, 14.0f, t);
    }
  }
}

namespace {

// An image qualifies without any preview; a document kind needs one, be it text or a picture.
// Other items get the Details layout.
bool has_preview_picture(const stash::StashItem& item, IconKind kind) {
  if (kind == IconKind::Image) return true;
  bool documentish =
      kind == IconKind::Pdf || kind == IconKind::Document || kind == IconKind::Text || kind == IconKind::Code;
  return documentish && item.preview.has_value();
}

}  // namespace

void paint_tooltip(PaintContext& p) {
  const auto& anim = p.anim;
  // The index is checked against the current items before use; the negated comparison also turns
  // away a NaN alpha.
  if (!anim.tooltip_item || *anim.tooltip_item >= p.items.size() || !(anim.tooltip_alpha > 0.005f)) return;
  size_t k = *anim.tooltip_item;
  const stash::StashItem& item = p.items[k];
  if (p.in.converting.contains(item.id)) return;
  Canvas& c = p.canvas;
  const theme::DockPalette& pal = p.in.palette;
  const Font* font = p.in.font;
  float t = std::min(anim.tooltip_alpha, 1.0f);
  float W = static_cast<float>(p.width);

  enum class Mode { Plain, Details, Preview } mode = Mode::Plain;
  if (p.in.quicklook_held) mode = has_preview_picture(item, classify_item(item)) ? Mode::Preview : Mode::Details;

  float h = mode == Mode::Plain ? 34.0f : mode == Mode::Details ? 48.0f : 168.0f;
  float w = 0.0f;
  if (mode == Mode::Preview) {
    w = std::min(W - 56.0f, 240.0f);
  } else {
    float nw = 120.0f, mw = 0.0f;
    if (font) {
      float name_size = mode == Mode::Plain ? 13.5f : 13.0f;
      nw = measure_text(*font, truncate_middle_to_fit(*font, item.name, name_size, 216.0f), name_size);
      if (mode == Mode::Details) {
        mw = measure_text(*font, truncate_middle_to_fit(*font, format_metadata(item), 11.5f, 216.0f), 11.5f);
      }
    }
    // 24 is the padding of both sides: a name 150 wide gives 174. The canvas limit is applied
    // last, so on a narrow canvas it wins over the minimum of 120.
    w = std::clamp(std::max(nw, mw) + 24.0f, 120.0f, 240.0f);
    w = std::min(w, W - 56.0f);
  }

  float anchor = p.bar_x + 14.0f + 60.0f * static_cast<float>(k) + 26.0f;
  float x = std::min(std::max(anchor - w / 2.0f, 28.0f), W - 28.0f - w);
  float u = 1.0f - t;
  // The cube makes the rise quick at first and slow at the end: at t 0.5 the panel is just 1 below
  // its resting place.
  float y = std::max(p.bar_y - 8.0f - h + 8.0f * u * u * u, 28.0f);

  auto body = rrect(x, y, w, h, 12.0f);
  p.painted.push_back({x, y, w, h});
  fill(c, body, with_alpha(pal.tooltip_fill.packed(), scale_alpha(pal.tooltip_fill.a, t)));
  stroke(c, body, with_alpha(pal.tooltip_border.packed(), scale_alpha(pal.tooltip_border.a, t)), 1.0f);
  fill(c, rrect(x + 12.0f, y + 1.0f, w - 24.0f, 1.2f, 0.6f),
       with_alpha(pal.highlight.packed(), scale_alpha(pal.highlight.a, t)));
  if (mode == Mode::Preview) paint_preview_area(p, item, x, y, w, t);
  if (!font) return;

  if (mode == Mode::Plain) {
    // Shortened again, since the final width can be less than the 240 that the first measurement
    // assumed.
    std::string name = truncate_middle_to_fit(*font, item.name, 13.5f, std::max(w - 24.0f, 8.0f));
    float nw = measure_text(*font, name, 13.5f);
    draw_text_alpha(c, *font, name, pal.text.packed(), x + (w - nw) / 2.0f, y + (h - 13.5f) / 2.0f, 13.5f, t);
    return;
  }
  std::string name = truncate_middle_to_fit(*font, item.name, 13.0f, w - 24.0f);
  float nw = measure_text(*font, name, 13.0f);
  // In the preview layout the name starts at 126, 12 below the picture area, which ends at 114.
  float name_y = y + h - 42.0f;
  bool left = mode == Mode::Preview;
  draw_text_alpha(c, *font, name, pal.text.packed(), left ? x + 12.0f : x + 12.0f + ((w - 24.0f) - nw) / 2.0f,
                  name_y, 13.0f, t);
  std::string meta = format_metadata(item);
  if (meta.empty()) return;
  meta = truncate_middle_to_fit(*font, meta, 11.5f, w - 24.0f);
  float mw = measure_text(*font, meta, 11.5f);
  draw_text_alpha(c, *font, meta, pal.text_secondary.packed(), left ? x + 12.0f : x + 12.0f + ((w - 24.0f) - mw) / 2.0f,
                  name_y + 18.0f, 11.5f, t);
}

}  // namespace native_dock::render
