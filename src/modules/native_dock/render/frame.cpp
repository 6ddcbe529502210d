#include "modules/native_dock/render/frame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "modules/native_dock/render/painting.h"

namespace native_dock::render {

namespace {

using animation::RevealPhase;

uint32_t colour_of(const theme::Rgba& c) { return c.packed(); }

// Rounded to the nearest integer, saturating to i32; NaN is 0.
int32_t round_i32(float v) {
  if (std::isnan(v)) return 0;
  float r = std::round(v);
  if (r >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

FrameOutput peek_pill(const FrameInput& in) {
  FrameOutput out;
  out.width = kPeekWidth;
  out.height = kPeekHeight;
  out.bar_x = 12;
  out.bar_y = 12;
  out.bar_width = 128;
  auto pm = Pixmap::create(kPeekWidth, kPeekHeight);
  if (!pm) return out;
  {
    Canvas c(*pm);
    const theme::Rgba& shadow = in.palette.shadow;
    if (uint8_t a = scale_alpha(shadow.a, 0.5f); a != 0) {
      fill(c, rrect(11, 40, 130, 8, 4), with_alpha(colour_of(shadow), a));
    }
    if (uint8_t a = scale_alpha(shadow.a, 0.25f * 0.5f); a != 0) {
      fill(c, rrect(9.5f, 38.5f, 133, 11, 5.5f), with_alpha(colour_of(shadow), a));
    }
    fill(c, rrect(12, 40, 128, 6, 3), with_alpha(in.palette.accent.packed(), 205));
    fill(c, rrect(16, 40.5f, 120, 0.8f, 0.4f), pack(255, 255, 255, 64));
  }
  out.pixmap = std::move(pm);
  return out;
}

// Layers of this width are painted in whole; wider ones are built from its
// columns: the corners of its rectangles end by column 38 and start again 6
// before its bar's width, and every column between is the same.
constexpr uint32_t kShadowEndsWidth = 64;
constexpr uint32_t kShadowLeft = 40, kShadowRight = 40;
constexpr uint32_t kShadowHeight = 117;

// The shadow's width bucket for a bar this wide.
uint32_t shadow_bucket(float bar_w) { return (to_u32_saturating(bar_w) / 8) * 8 + 8; }

// The layer for a bar kw points wide, from the narrow one (its left
// columns, its column kShadowLeft repeated, its right columns), written
// into `dst` with its top-left at (x, y), clipped to `dst`.
void write_widened_shadow(const Pixmap& ends, uint32_t kw, Pixmap& dst, int64_t x, int64_t y) {
  const int64_t layer_w = int64_t{kw} + 32, right = layer_w - kShadowRight;
  const int64_t u0 = std::max<int64_t>(0, -x), u1 = std::min<int64_t>(layer_w, int64_t{dst.width()} - x);
  const int64_t v0 = std::max<int64_t>(0, -y), v1 = std::min<int64_t>(kShadowHeight, int64_t{dst.height()} - y);
  if (u0 >= u1 || v0 >= v1) return;
  ends.flush();
  dst.flush();
  // The layer's three runs of columns, each clipped to [u0, u1).
  const int64_t a0 = std::min<int64_t>(u0, kShadowLeft), a1 = std::min<int64_t>(u1, kShadowLeft);
  const int64_t b0 = std::max<int64_t>(u0, kShadowLeft), b1 = std::min(u1, right);
  const int64_t c0 = std::max(u0, right), c1 = u1;
  const int64_t from_right = int64_t{kShadowEndsWidth} + 32 - kShadowRight - right;
  for (int64_t v = v0; v < v1; ++v) {
    const auto* src = reinterpret_cast<const uint32_t*>(ends.data() + static_cast<size_t>(v) * ends.stride());
    // Layer column u is the row's column x + u.
    auto* row = reinterpret_cast<uint32_t*>(dst.data() + static_cast<size_t>(y + v) * dst.stride());
    if (a0 < a1) std::copy(src + a0, src + a1, row + (x + a0));
    if (b0 < b1) std::fill(row + (x + b0), row + (x + b1), src[kShadowLeft]);
    if (c0 < c1) std::copy(src + c0 + from_right, src + c1 + from_right, row + (x + c0));
  }
  dst.mark_dirty();
}

// The narrow layer in the shadow's colour, painted when the colour is new.
// The caller holds the cache's mutex.
const std::optional<Pixmap>& shadow_ends(StaticPixmapCache& cache, const theme::Rgba& shadow) {
  std::array<uint8_t, 4> key{shadow.r, shadow.g, shadow.b, shadow.a};
  if (!cache.shadow_ends || cache.shadow_ends_color != key) {
    cache.shadow_ends.reset();
    cache.shadow_ends_color = key;
    if (auto ends = Pixmap::create(kShadowEndsWidth + 32, kShadowHeight)) {
      {
        Canvas ec(*ends);
        paint_shadow_layer(ec, shadow, kShadowEndsWidth);
      }
      cache.shadow_ends = std::move(ends);
    }
  }
  return cache.shadow_ends;
}

bool widens(const std::optional<Pixmap>& ends, uint32_t kw) {
  return ends && kw >= kShadowEndsWidth && kw <= kMaxPixmapSide - 32;
}

// The bar's soft shadow, renewed per 8-point width bucket and colour.
// The caller holds the cache's mutex.
void renew_bar_shadow(StaticPixmapCache& cache, const theme::Rgba& shadow, float bar_w) {
  uint32_t kw = shadow_bucket(bar_w);
  std::array<uint8_t, 4> key{shadow.r, shadow.g, shadow.b, shadow.a};
  if (cache.shadow_layer && cache.shadow_width == kw && cache.shadow_color == key) return;
  const auto& ends = shadow_ends(cache, shadow);
  std::optional<Pixmap> layer = Pixmap::create(kw + 32, kShadowHeight);
  if (layer && widens(ends, kw)) {
    write_widened_shadow(*ends, kw, *layer, 0, 0);
  } else if (layer) {
    Canvas lc(*layer);
    paint_shadow_layer(lc, shadow, kw);
  }
  if (layer) {
    cache.shadow_layer = std::move(layer);
    cache.shadow_width = kw;
    cache.shadow_color = key;
  }
}

// Where the shadow layer of a bar at (bx, by) goes on the canvas.
int32_t shadow_x(float bx, float bar_w, uint32_t kw) {
  return round_i32(bx - 16.0f - (static_cast<float>(kw) - bar_w) / 2.0f);
}
int32_t shadow_y(float by) { return round_i32(by - 16.0f); }

// The body, its border and the top highlight of a bar at (x, y).
void paint_bar_shape(Canvas& c, const theme::DockPalette& pal, float x, float y, float bar_w) {
  auto body = rrect(x, y, bar_w, 80.0f, 22.0f);
  fill(c, body, colour_of(pal.bar_fill));
  stroke(c, body, colour_of(pal.bar_border), 1.0f);
  if (uint8_t h = pal.highlight.a; h != 0) {
    fill(c, rrect(x + 22.0f, y + 1.0f, bar_w - 44.0f, 1.5f, 0.8f), colour_of(pal.highlight));
    fill(c, rrect(x + 28.0f, y + 2.5f, bar_w - 56.0f, 0.8f, 0.4f),
         with_alpha(colour_of(pal.highlight), scale_alpha(h, 0.4f)));
  }
}

// The shadow layer, the body, its border and the top highlight of a bar at
// (bx, by), painted with (ox, oy) as the canvas's origin.
void paint_bar_body(Canvas& c, const StaticPixmapCache& cache, const theme::DockPalette& pal, float bx, float by,
                    float bar_w, int32_t ox, int32_t oy) {
  cairo_t* cr = c.cr();
  if (pal.shadow.a != 0 && cache.shadow_layer) {
    int32_t lx = shadow_x(bx, bar_w, cache.shadow_width), ly = shadow_y(by);
    cairo_save(cr);
    cairo_set_source_surface(cr, cache.shadow_layer->surface(), static_cast<double>(lx) - ox,
                             static_cast<double>(ly) - oy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  paint_bar_shape(c, pal, bx - static_cast<float>(ox), by - static_cast<float>(oy), bar_w);
}

// The bar straight onto the cleared canvas, its shadow's pixels written
// from the narrow layer: the same bytes as its picture copied in place.
void paint_bar_straight(Canvas& c, StaticPixmapCache& cache, const theme::DockPalette& pal, float bx, float by,
                        float bar_w, uint32_t kw) {
  std::array<uint8_t, 4> colour{pal.shadow.r, pal.shadow.g, pal.shadow.b, pal.shadow.a};
  const bool layer_fits = cache.shadow_layer && cache.shadow_width == kw && cache.shadow_color == colour;
  if (kw != 0 && !layer_fits) {
    if (const auto& ends = shadow_ends(cache, pal.shadow); widens(ends, kw)) {
      write_widened_shadow(*ends, kw, c.pixmap(), shadow_x(bx, bar_w, kw), shadow_y(by));
      paint_bar_shape(c, pal, bx, by, bar_w);
      return;
    }
    renew_bar_shadow(cache, pal.shadow, bar_w);
  }
  if (kw != 0) {
    paint_bar_body(c, cache, pal, bx, by, bar_w, 0, 0);
  } else {
    paint_bar_shape(c, pal, bx, by, bar_w);
  }
}

// The bar onto the cleared canvas. A bar unlike the last frame's (its width,
// the fractions of its place or its colours changed, as while the tiles grow
// in or the pointer magnifies them) is painted straight: a picture of it
// would serve that frame only. The same bar twice running is kept as a
// picture (it moves by whole pixels only), copied in place from then on.
void paint_bar(Canvas& c, StaticPixmapCache& cache, const theme::DockPalette& pal, float bx, float by, float bar_w) {
  std::lock_guard lock(cache.mu);
  const bool placeable = std::isfinite(bx) && std::isfinite(by) && std::fabs(bx) < 1e6f && std::fabs(by) < 1e6f &&
                         bar_w >= 0.0f && bar_w < static_cast<float>(kMaxPixmapSide) - 64.0f;
  if (!placeable) {
    if (pal.shadow.a != 0) renew_bar_shadow(cache, pal.shadow, bar_w);
    paint_bar_body(c, cache, pal, bx, by, bar_w, 0, 0);
    return;
  }
  const uint32_t kw = pal.shadow.a != 0 ? shadow_bucket(bar_w) : 0;
  const std::array<uint32_t, 8> key{std::bit_cast<uint32_t>(bar_w),
                                    std::bit_cast<uint32_t>(bx - std::floor(bx)),
                                    std::bit_cast<uint32_t>(by - std::floor(by)),
                                    pal.shadow.packed(),
                                    pal.bar_fill.packed(),
                                    pal.bar_border.packed(),
                                    pal.highlight.packed(),
                                    kw};
  if (cache.bar_key != key) {
    cache.bar_picture.reset();
    cache.bar_key = key;
    paint_bar_straight(c, cache, pal, bx, by, bar_w, kw);
    return;
  }
  // Room for the shadow layer, which sits up to 20.5 points beyond the bar.
  const auto ox = static_cast<int32_t>(std::floor(bx)) - 24, oy = static_cast<int32_t>(std::floor(by)) - 20;
  const uint32_t width = static_cast<uint32_t>(std::ceil(bar_w)) + 50, height = 124;
  if (!cache.bar_picture) {
    if (kw != 0) renew_bar_shadow(cache, pal.shadow, bar_w);
    cache.bar_picture = Pixmap::create(width, height);
    if (!cache.bar_picture) {
      paint_bar_body(c, cache, pal, bx, by, bar_w, 0, 0);
      return;
    }
    Canvas pc(*cache.bar_picture);
    paint_bar_body(pc, cache, pal, bx, by, bar_w, ox, oy);
  }
  // A copy, not a blend: nothing is under the bar yet.
  cairo_t* cr = c.cr();
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, cache.bar_picture->surface(), ox, oy);
  cairo_rectangle(cr, ox, oy, width, height);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

void draw_item_bg(Canvas& c, uint8_t index, const theme::DockPalette& palette, float x, float y, float size,
                  float alpha) {
  const theme::Rgba& col = index == 1 ? palette.tile_bg_hover : palette.tile_bg;
  float a = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
  fill(c, rrect(x, y, size, size, size / 52.0f * 12.0f), with_alpha(colour_of(col), scale_alpha(col.a, a)));
}

void paint_shadow_layer(Canvas& c, const theme::Rgba& shadow, uint32_t kw) {
  for (int i = 0; i < 6; ++i) {
    float fi = (1.0f - static_cast<float>(i) / 6.0f) * (1.0f - static_cast<float>(i) / 6.0f);
    float k = static_cast<float>(kw);
    fill(c, rrect(15.0f - 2.0f * i, 20.0f - 2.0f * i, k + 2.0f + 4.0f * i, 82.0f + 4.0f * i, 23.0f + 2.0f * i),
         with_alpha(colour_of(shadow), scale_alpha(shadow.a, fi / 3.0f)));
  }
}

void draw_spinner(Canvas& c, uint32_t counter, const theme::DockPalette& palette, float cx, float cy, float radius) {
  constexpr float kPi = 3.14159265f;
  stroke(c, arc_path(cx, cy, radius, 0.0f, 2.0f * kPi), colour_of(palette.spinner_track), 2.5f);
  float start = static_cast<float>(counter) * 0.12f - kPi / 2.0f;
  stroke(c, arc_path(cx, cy, radius, start, 2.1f), colour_of(palette.spinner_arc), 2.8f, Cap::Round);
}

FrameOutput build_frame(const FrameInput& in) {
  if (in.peek) return peek_pill(in);

  static const std::vector<stash::StashItem> kNone;
  static const animation::AnimationState kStill;
  const auto& items = in.items ? *in.items : kNone;
  const auto& anim = in.anim ? *in.anim : kStill;
  StaticPixmapCache local_cache;
  StaticPixmapCache& cache = in.cache ? *in.cache : local_cache;

  // Slots and the measuring pass.
  SlotModel m = slot_model(items.size(), clamp_slot_limit(in.slot_limit), in.pending_adds);
  bool magnify = in.menu.is_closed() && in.pointer_x > -500.0f;
  float S = static_cast<float>(m.slots);
  float w0 = m.slots > 0 ? 52.0f * S + 8.0f * (S - 1.0f) + 8.0f + 36.0f : 240.0f;
  float first_x = ((28.0f + w0) + 56.0f - w0) / 2.0f;
  auto resolved = [&](float at) {
    auto targets = compute_sizes_cached(cache, m.slots, magnify, at, in.pointer_x);
    return resolve_animated_sizes(targets, items, m.visible, m.overflow, m.pending, anim, in.reduced_motion);
  };
  std::vector<float> measured = resolved(first_x);
  float bar_w = 268.0f;
  if (m.slots > 0) {
    float sum = 0.0f;
    for (float s : measured) sum += s;
    bar_w = sum + 8.0f * (S - 1.0f) + 8.0f + 36.0f + 28.0f;
  }

  // Canvas.
  float width_f = std::max({bar_w + 56.0f, 246.0f, in.min_width});
  float height_f = 136.0f;
  if (!in.menu_labels.empty()) height_f = 34.0f * static_cast<float>(in.menu_labels.size()) + 12.0f + 8.0f + 136.0f;
  height_f += anim.top_area_height;
  if (anim.top_area_height > 0.0f) height_f += 8.0f;
  height_f = std::max(height_f, in.min_height);
  FrameOutput out;
  out.width = to_u32_saturating(width_f);
  out.height = to_u32_saturating(height_f);

  auto pm = cache.take(out.width, out.height);
  if (!pm) return out;

  out.bar_x = (static_cast<float>(out.width) - bar_w) / 2.0f;
  out.bar_y = static_cast<float>(out.height) - 28.0f - 80.0f;
  out.bar_width = bar_w;
  const float bx = out.bar_x, by = out.bar_y;

  std::vector<HitRect> painted;
  {
    Canvas c(*pm);
    PaintContext p{c, in, items, anim, m, resolved(bx + 14.0f), out.width, out.height, bx, by, bar_w, {}};

    const theme::DockPalette& pal = in.palette;
    paint_bar(c, cache, pal, bx, by, bar_w);

    if (anim.show_pulse_at && !in.reduced_motion) {
      uint64_t ms = whole_ms(*anim.show_pulse_at, in.now);
      if (ms < 420) {
        float k = 1.0f - std::min(static_cast<float>(ms) / 420.0f, 1.0f);
        float a = k * k * 110.0f;
        if (a >= 3.0f) {
          stroke(c, rrect(bx + 0.5f, by + 0.5f, bar_w - 1.0f, 79.0f, 21.5f),
                 with_alpha(pal.accent.packed(), theme::round_channel(a)), 1.4f);
        }
      }
    }

    paint_menu(p, out.menu_rects);
    float x = paint_tiles(p, out.tile_rects);
    paint_bar_extras(p, x, out);
    paint_tooltip(p);
    painted = std::move(p.painted);
  }

  // Reveal composite: scaled about the bar's centre and faded.
  bool skip = in.reduced_motion || in.skip_reveal || anim.reveal_progress(in.now) >= 0.999f;
  if (skip) {
    out.pixmap = std::move(pm);
    return out;
  }
  float pr = std::clamp(anim.reveal_progress(in.now), 0.0f, 1.0f);
  float e = pr;
  if (anim.phase == RevealPhase::Hiding) {
    e = pr * pr * pr;
  } else if (anim.phase == RevealPhase::Revealing) {
    e = 1.0f - (1.0f - pr) * (1.0f - pr) * (1.0f - pr);
  }
  float scale = std::clamp(0.9f + 0.1f * e, 0.001f, 1.0f);
  float opacity = std::clamp(e, 0.0f, 1.0f);
  auto composed = cache.take(out.width, out.height);
  if (!composed) return out;
  {
    float cx = bx + bar_w / 2.0f, cy = by + 40.0f;
    Canvas c(*composed);
    cairo_t* cr = c.cr();
    // Only what was painted: the bar with its shadow, lift and badges
    // (16 points around it), the menu and the tooltip, each with a pixel
    // to spare for their outlines and the filter. Transparent pixels would
    // add nothing.
    painted.push_back({bx - 16.0f, by - 16.0f, bar_w + 32.0f, 80.0f + 37.0f});
    for (const HitRect& r : painted) {
      double x0 = (r.x - 2.0 - cx) * scale + cx, y0 = (r.y - 2.0 - cy) * scale + cy;
      double x1 = (r.x + r.w + 2.0 - cx) * scale + cx, y1 = (r.y + r.h + 2.0 - cy) * scale + cy;
      if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) continue;
      cairo_rectangle(cr, std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0),
                      std::ceil(y1) - std::floor(y0));
    }
    cairo_clip(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -cx, -cy);
    cairo_set_source_surface(cr, pm->surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Onto the cleared pixmap, source-over at an opacity gives the same
    // bytes as a copy multiplied by the opacity afterwards, which the
    // rasteriser does in about three quarters of the time.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_rgba(cr, 0, 0, 0, opacity);
    cairo_paint(cr);
  }
  cache.give_back(std::move(*pm));
  out.pixmap = std::move(composed);
  return out;
}

}  // namespace native_dock::render
