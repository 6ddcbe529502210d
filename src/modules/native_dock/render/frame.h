#pragma once
// One complete frame of the dock, painted in software, with the rectangles
// of what was painted for clicks and hover.

#include <cstdint>
#include <optional>
#include <vector>

#include "modules/native_dock/render/hit_rect.h"
#include "modules/native_dock/render/layout.h"
#include "modules/native_dock/render/pixmap.h"

namespace native_dock::render {

struct FrameOutput {
  std::optional<Pixmap> pixmap;  // none when no pixmap could be had
  std::vector<HitRect> tile_rects;
  std::vector<HitRect> menu_rects;
  HitRect menu_button;
  std::optional<HitRect> overflow_rect;
  uint32_t width = 0;
  uint32_t height = 0;
  float bar_x = 0, bar_y = 0, bar_width = 0;
};

// Takes frame pixmaps from the input's pool (and returns one after the
// reveal composite), renews the bar's shadow layer when stale, and fills
// the thumbnail and tile-size caches; otherwise pure. Never fails.
FrameOutput build_frame(const FrameInput& input);

// Tile backgrounds (index 0 tile_bg, 1 tile_bg_hover) and the spinner,
// shared by tiles, the overflow tile and the placeholders.
void draw_item_bg(Canvas& canvas, uint8_t index, const theme::DockPalette& palette, float x, float y, float size,
                  float alpha);
// The bar's soft shadow for a bar `kw` points wide (a multiple of 8) onto
// a transparent canvas kw + 32 by 117.
void paint_shadow_layer(Canvas& canvas, const theme::Rgba& shadow, uint32_t kw);
void draw_spinner(Canvas& canvas, uint32_t frame_counter, const theme::DockPalette& palette, float cx, float cy,
                  float radius);

}  // namespace native_dock::render
