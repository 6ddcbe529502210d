#pragma once
// The painting steps of one full frame, in the order build_frame runs them.

#include <vector>

#include "modules/native_dock/render/frame.h"
#include "modules/native_dock/render/primitives.h"

namespace native_dock::render {

struct PaintContext {
  Canvas& canvas;
  const FrameInput& in;
  const std::vector<stash::StashItem>& items;
  const animation::AnimationState& anim;
  SlotModel slots;
  std::vector<float> sizes;  // the drawing pass's slot sizes
  uint32_t width = 0;
  uint32_t height = 0;
  float bar_x = 0, bar_y = 0, bar_width = 0;
  // Where the menu and tooltip painted (the reveal composite copies only
  // these and the bar's surroundings).
  std::vector<HitRect> painted;
};

void paint_menu(PaintContext& p, std::vector<HitRect>& menu_rects);
// Returns the running x after the last item tile.
float paint_tiles(PaintContext& p, std::vector<HitRect>& tile_rects);
void paint_bar_extras(PaintContext& p, float x, FrameOutput& out);
void paint_tooltip(PaintContext& p);

}  // namespace native_dock::render
