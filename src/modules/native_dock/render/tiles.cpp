/*
 * Paints the row of visible tiles from left to right, collects their hit rectangles and returns
 * the x where the next thing in the bar may start. paint_tiles takes the last frame's pictures out
 * of the shared cache, lets paint_tile_cached reuse or repaint them, and puts back those used in
 * this frame, so a tile that was not drawn loses its picture. The cache lock is held only for
 * those two swaps, not while painting. Spinner, close badge and new-item dot are drawn over the
 * copied picture and so need no place in its key.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "modules/native_dock/icons/icons.h"
#include "modules/native_dock/render/painting.h"

namespace native_dock::render {

namespace {

// Room around a tile for its selection glow and lift shadow.
constexpr float kTilePad = 12.0f;
// Larger tiles (none the layout makes) are painted straight onto the canvas.
constexpr float kMaxCachedTile = 1024.0f;

// Lets floats sit in an integer key and be compared bit for bit.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// One tile's lift shadow, selection glow, hover ring, background, icon and
// selection outline, with the tile's top-left at (x, y).
void paint_tile_body(Canvas& c, const PaintContext& p, const stash::StashItem& item, float x, float y, float s,
                     float h, float lift, float fade, bool hovered) {
  const theme::DockPalette& pal = p.in.palette;
  if (fade > 0.01f && lift > 0.5f) {
    float hh = std::clamp(h, 0.0f, 1.0f);
    if (hh > 0.01f) {
      // Four nested layers, each two pixels wider per side and fainter by q squared; where they
      // overlap they add up to a soft edge. With alpha 95 and full hover the layers get 48, 27, 12
      // and 3. The lowest edge is 9.8 below the tile, which must stay within kTilePad or the
      // cached picture would clip it.
      float A = hh * pal.lift_shadow.a;
      for (int k = 0; k < 4; ++k) {
        float q = 1.0f - static_cast<float>(k) / 4.0f;
        uint8_t ak = theme::round_channel(A * 0.5f * q * q);
        if (ak == 0) continue;
        float kf = static_cast<float>(k);
        fill(c,
             rrect(x - 1.0f - 2.0f * kf, y + 0.25f * s + 0.4f + 0.8f * kf, s + 2.0f + 4.0f * kf,
                   0.75f * s + 1.0f + 2.0f * kf, 13.0f + 2.0f * kf),
             with_alpha(pal.lift_shadow.packed(), ak));
      }
    }
  }

  if (fade > 0.01f && item.selected && pal.selection_glow.a != 0) {
    // Each row holds a share of the glow's alpha, the spread beyond the tile and the corner
    // radius, which is 12 plus the spread so that the corners stay parallel. An alpha of 64 gives
    // 45, 30 and 15.
    const float glows[3][3] = {{0.7f, 2.0f, 14.0f}, {0.4666667f, 4.5f, 16.5f}, {0.2333333f, 7.0f, 19.0f}};
    for (const auto& g : glows) {
      uint8_t a = scale_alpha(pal.selection_glow.a, g[0]);
      if (a == 0) continue;
      fill(c, rrect(x - g[1], y - g[1], s + 2.0f * g[1], s + 2.0f * g[1], g[2]),
           with_alpha(pal.selection_glow.packed(), a));
    }
  }

  if (hovered) {
    auto ring = rrect(x - 4.0f, y - 4.0f, s + 8.0f, s + 8.0f, 16.0f);
    fill(c, ring, pal.hover_ring_fill.packed());
    stroke(c, ring, pal.hover_ring_stroke.packed(), 1.5f);
  }

  // Shadow, glow and ring are filled shapes reaching under the tile, so background and icon have
  // to come after them, and the selection outline after those.
  draw_item_bg(c, hovered ? 1 : 0, pal, x, y, s, fade);
  icons::draw_icon(c, classify_item(item), &item, p.in.thumbnails, p.in.font, pal, x, y, s);

  if (fade > 0.01f && item.selected) {
    stroke(c, rrect(x + 0.5f, y + 0.5f, s - 1.0f, s - 1.0f, 12.0f), pal.selection_stroke.packed(), 1.6f);
    stroke(c, rrect(x + 1.5f, y + 1.5f, s - 3.0f, s - 3.0f, 11.0f),
           with_alpha(pal.selection_glow.packed(), static_cast<uint8_t>(pal.selection_glow.a / 3)), 1.0f);
  }
}

// The tile body through its picture from the last frame: repainted on a
// transparent pixmap when anything it is painted from changed (the
// fractions of x and y included, since the picture moves by whole pixels
// only), then copied over the canvas. Moves the picture into `kept`. A
// tile growing in or fading out changes every frame: painted straight
// onto the canvas, it keeps no picture.
void paint_tile_cached(PaintContext& p, const stash::StashItem& item, float x, float y, float s, float h, float lift,
                       float fade, bool hovered, std::unordered_map<std::string, TilePicture>& last,
                       std::unordered_map<std::string, TilePicture>& kept) {
  // The bounds on x and y keep the later casts to int32_t in range, and the size limit bounds the
  // pixmap. NaN fails these tests and is painted directly.
  const bool cacheable = fade >= 1.0f && std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e6f &&
                         std::fabs(y) < 1e6f && s >= 0.0f && s <= kMaxCachedTile;
  if (!cacheable) {
    paint_tile_body(p.canvas, p, item, x, y, s, h, lift, fade, hovered);
    return;
  }
  const IconKind kind = classify_item(item);
  SharedPixmap thumbnail;
  // The thumbnail is fetched here for comparison, so that a picture painted before it arrived is
  // replaced afterwards.
  if (kind == IconKind::Image && p.in.thumbnails) thumbnail = p.in.thumbnails->get(item.id, item.preview);
  // floor rather than truncation keeps the fraction in 0..1 for negative positions as well: -0.25
  // splits into -1 and 0.75. A move from 20.25 to 21.25 leaves the key unchanged.
  const float fx = x - std::floor(x), fy = y - std::floor(y);
  const auto font = reinterpret_cast<uintptr_t>(p.in.font);
  const uint32_t flags = (hovered ? 1u : 0u) | (item.selected ? 2u : 0u);
  // The font's address takes two slots. It is widened to 64 bits first because shifting a 32-bit
  // value by 32 would be undefined.
  const std::array<uint32_t, 10> key{bits(fx), bits(fy), bits(s), bits(h), bits(lift), bits(fade),
                                     static_cast<uint32_t>(kind), flags, static_cast<uint32_t>(font),
                                     static_cast<uint32_t>(uint64_t{font} >> 32)};

  TilePicture pic;
  if (auto it = last.find(item.id); it != last.end()) pic = std::move(it->second);
  if (!pic.pixmap || pic.key != key || pic.thumbnail != thumbnail || pic.palette != p.in.palette) {
    // Lets go of the old pixmap before asking for the new one, so the two need not exist at once.
    pic.pixmap.reset();
    pic.pixmap = Pixmap::create(static_cast<uint32_t>(std::ceil(fx + s + 2.0f * kTilePad)),
                                static_cast<uint32_t>(std::ceil(fy + s + 2.0f * kTilePad)));
    // Without a pixmap the tile is still painted, but nothing is kept, so the next frame tries
    // again.
    if (!pic.pixmap) {
      paint_tile_body(p.canvas, p, item, x, y, s, h, lift, fade, hovered);
      return;
    }
    Canvas layer(*pic.pixmap);
    paint_tile_body(layer, p, item, fx + kTilePad, fy + kTilePad, s, h, lift, fade, hovered);
    pic.key = key;
    pic.thumbnail = std::move(thumbnail);
    pic.palette = p.in.palette;
  }
  // Undoes the padding added while painting: for x = 20.25 the picture lies at 8 with the tile at
  // 12.25 inside it, and 8 + 12.25 = 20.25.
  pic.x = static_cast<int32_t>(std::floor(x) - kTilePad);
  pic.y = static_cast<int32_t>(std::floor(y) - kTilePad);
  cairo_t* cr = p.canvas.cr();
  cairo_save(cr);
  cairo_set_source_surface(cr, pic.pixmap->surface(), pic.x, pic.y);
  cairo_paint(cr);
  cairo_restore(cr);
  kept[item.id] = std::move(pic);
}

}  // namespace

float paint_tiles(PaintContext& p, std::vector<HitRect>& tile_rects) {
  Canvas& c = p.canvas;
  const theme::DockPalette& pal = p.in.palette;
  // The pictures of the last frame's tiles; those of this frame replace them.
  std::unordered_map<std::string, TilePicture> last, kept;
  if (p.in.cache) {
    std::lock_guard lock(p.in.cache->mu);
    last.swap(p.in.cache->tiles);
  }
  float x = p.bar_x + 14.0f;
  // Bounded by the items as well, since the slot count is worked out separately from the list.
  size_t v = std::min(p.slots.visible, p.items.size());
  for (size_t i = 0; i < v; ++i) {
    const stash::StashItem& item = p.items[i];
    float r = i < p.sizes.size() ? p.sizes[i] : kTile;
    float fade = 1.0f, s = r, h = 0.0f, lift = 0.0f;
    if (auto it = p.anim.items.find(item.id); it != p.anim.items.end()) {
      const auto& rec = it->second;
      // Appearing and leaving multiply: appear 0.5 and exit 0.5 give a fade of 0.25, so a tile of
      // size 52 is drawn at 13. Values outside 0..1 are pinned to the nearer end.
      float a = rec.appear > 1.0f ? 1.0f : std::max(rec.appear, 0.0f);
      float e = rec.exit > 1.0f ? 0.0f : 1.0f - std::max(rec.exit, 0.0f);
      fade = std::clamp(a * e, 0.0f, 1.0f);
      s = std::max(rec.size, 0.0f) * fade;
      h = rec.hover_amount;
      lift = p.in.reduced_motion ? 0.0f : h * 4.0f;
    }
    // Centres the tile in the bar's height of 80, then raises it: size 52 with a lift of 4 starts
    // 14 - 4 = 10 below the bar's top.
    float y = p.bar_y + (80.0f - s) / 2.0f - lift;
    bool hovered = p.in.hovered_tile && *p.in.hovered_tile == i;
    bool converting = p.in.converting.contains(item.id);
    // The hit area spans the bar's full height, so lifting a tile does not move it out from under
    // the pointer.
    tile_rects.push_back({x, p.bar_y, r, 80.0f});

    if (p.in.cache) {
      paint_tile_cached(p, item, x, y, s, h, lift, fade, hovered, last, kept);
    } else {
      paint_tile_body(c, p, item, x, y, s, h, lift, fade, hovered);
    }

    // Tested before hovering, so a converting tile shows the spinner and no close badge. The
    // veil's radius scales with the tile: 12 at size 52, 6 at 26.
    if (converting) {
      fill(c, rrect(x, y, s, s, s / 52.0f * 12.0f), with_alpha(pal.accent.packed(), pal.is_dark ? 110 : 140));
      draw_spinner(c, p.in.frame_counter, pal, x + s / 2.0f, y + s / 2.0f, 0.28f * s);
    } else if (hovered) {
      float cx = x + s - 6.0f, cy = y + 4.0f;
      circle(c, pal.badge_fill.packed(), cx, cy, 8.0f);
      uint32_t mark = with_alpha(pal.badge_mark.packed(), 240);
      stroke(c, line(cx - 3.5f, cy - 3.5f, cx + 3.5f, cy + 3.5f), mark, 1.8f);
      stroke(c, line(cx - 3.5f, cy + 3.5f, cx + 3.5f, cy - 3.5f), mark, 1.8f);
    }

    if (auto it = p.anim.added_at.find(item.id); it != p.anim.added_at.end()) {
      uint64_t ms = whole_ms(it->second, p.in.now);
      // Whole seconds 0 to 2 pass, that is, ages below 3000 ms. The dot fades linearly, half gone
      // at 1500 ms, and is dropped once g is down to 0.05.
      if (ms / 1000 <= 2) {
        float g = std::clamp(1.0f - static_cast<float>(ms) / 3000.0f, 0.0f, 1.0f);
        if (g > 0.05f) {
          circle(c, with_alpha(pal.new_dot.packed(), scale_alpha(pal.new_dot.a, g)), x + r / 2.0f, p.bar_y + 71.0f,
                 2.2f);
        }
      }
    }
    // Advances by the drawn size, so the tiles to the right slide over as this one grows or
    // shrinks. The gap of 8 is included in the returned x after the last tile.
    x += s + 8.0f;
  }
  if (p.in.cache) {
    std::lock_guard lock(p.in.cache->mu);
    p.in.cache->tiles = std::move(kept);
  }
  return x;
}

}  // namespace native_dock::render
