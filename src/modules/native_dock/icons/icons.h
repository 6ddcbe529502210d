#pragma once
// The content of a tile: the item's thumbnail, or a vector icon of its
// kind, designed on a 52-point grid and scaled to the tile.

#include <optional>

#include "modules/native_dock/render/kinds.h"
#include "modules/native_dock/render/primitives.h"
#include "modules/native_dock/render/text.h"
#include "modules/native_dock/theme/palette.h"
#include "modules/native_dock/thumbnails/thumbnail_cache.h"
#include "modules/stash/types.h"

namespace native_dock::icons {

void draw_icon(render::Canvas& canvas, render::IconKind kind, const stash::StashItem* item,
               thumbnails::ThumbnailCache* cache, const render::Font* font, const theme::DockPalette& palette, float x,
               float y, float side);

void draw_tile_surface(render::Canvas& canvas, uint32_t colour, bool dark, float x, float y, float side);
void draw_paper_base(render::Canvas& canvas, uint32_t colour, bool dark, float x, float y, float side);

}  // namespace native_dock::icons
