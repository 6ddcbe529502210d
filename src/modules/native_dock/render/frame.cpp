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

// The bar's soft shadow, painted once per 8-point width bucket and colour.
// The caller holds the cache's mutex.
void renew_bar_shadow(StaticPixmapCache& cache, const theme::Rgba& shadow, float bar_w) {
  uint32_t kw = (to_u32_saturating(bar_w) / 8) * 8 + 8;
  std::array<uint8_t, 4> key{shadow.r, shadow.g, shadow.b, shadow.a};
  if (cache.shadow_layer && cache.shadow_width == kw && cache.shadow_color == key) return;
  if (auto layer = Pixmap::create(kw + 32, 117)) {
    {
      Canvas lc(*layer);
      for (int i = 0; i < 6; ++i) {
        float fi = (1.0f - static_cast<float>(i) / 6.0f) * (1.0f - static_cast<float>(i) / 6.0f);
        float k = static_cast<float>(kw);
        fill(lc, rrect(15.0f - 2.0f * i, 20.0f - 2.0f * i, k + 2.0f + 4.0f * i, 82.0f + 4.0f * i, 23.0f + 2.0f * i),
             with_alpha(colour_of(shadow), scale_alpha(shadow.a, fi / 3.0f)));
      }
    }
    cache.shadow_layer = std::move(layer);
    cache.shadow_width = kw;
    cache.shadow_color = key;
  }
}

// The shadow layer, the body, its border and the top highlight of a bar at
// (bx, by), painted with (ox, oy) as the canvas's origin.
void paint_bar_body(Canvas& c, const StaticPixmapCache& cache, const theme::DockPalette& pal, float bx, float by,
                    float bar_w, int32_t ox, int32_t oy) {
  cairo_t* cr = c.cr();
  if (pal.shadow.a != 0 && cache.shadow_layer) {
    int32_t lx = round_i32(bx - 16.0f - (static_cast<float>(cache.shadow_width) - bar_w) / 2.0f);
    int32_t ly = round_i32(by - 16.0f);
    cairo_save(cr);
    cairo_set_source_surface(cr, cache.shadow_layer->surface(), static_cast<double>(lx) - ox,
                             static_cast<double>(ly) - oy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  const float x = bx - static_cast<float>(ox), y = by - static_cast<float>(oy);
  auto body = rrect(x, y, bar_w, 80.0f, 22.0f);
  fill(c, body, colour_of(pal.bar_fill));
  stroke(c, body, colour_of(pal.bar_border), 1.0f);
  if (uint8_t h = pal.highlight.a; h != 0) {
    fill(c, rrect(x + 22.0f, y + 1.0f, bar_w - 44.0f, 1.5f, 0.8f), colour_of(pal.highlight));
    fill(c, rrect(x + 28.0f, y + 2.5f, bar_w - 56.0f, 0.8f, 0.4f),
         with_alpha(colour_of(pal.highlight), scale_alpha(h, 0.4f)));
  }
}

// The bar onto the cleared canvas: its picture from the last frame, painted
// again when the bar's width, the fractions of its place or its colours
// changed (the picture moves by whole pixels only), copied in place.
void paint_bar(Canvas& c, StaticPixmapCache& cache, const theme::DockPalette& pal, float bx, float by, float bar_w) {
  std::lock_guard lock(cache.mu);
  if (pal.shadow.a != 0) renew_bar_shadow(cache, pal.shadow, bar_w);
  const bool placeable = std::isfinite(bx) && std::isfinite(by) && std::fabs(bx) < 1e6f && std::fabs(by) < 1e6f &&
                         bar_w >= 0.0f && bar_w < static_cast<float>(kMaxPixmapSide) - 64.0f;
  if (!placeable) {
    paint_bar_body(c, cache, pal, bx, by, bar_w, 0, 0);
    return;
  }
  // Room for the shadow layer, which sits up to 20.5 points beyond the bar.
  const auto ox = static_cast<int32_t>(std::floor(bx)) - 24, oy = static_cast<int32_t>(std::floor(by)) - 20;
  const uint32_t width = static_cast<uint32_t>(std::ceil(bar_w)) + 50, height = 124;
  const std::array<uint32_t, 8> key{std::bit_cast<uint32_t>(bar_w),
                                    std::bit_cast<uint32_t>(bx - std::floor(bx)),
                                    std::bit_cast<uint32_t>(by - std::floor(by)),
                                    pal.shadow.packed(),
                                    pal.bar_fill.packed(),
                                    pal.bar_border.packed(),
                                    pal.highlight.packed(),
                                    pal.shadow.a != 0 && cache.shadow_layer ? cache.shadow_width : 0};
  if (!cache.bar_picture || cache.bar_key != key) {
    cache.bar_picture.reset();
    cache.bar_picture = Pixmap::create(width, height);
    if (!cache.bar_picture) {
      paint_bar_body(c, cache, pal, bx, by, bar_w, 0, 0);
      return;
    }
    Canvas pc(*cache.bar_picture);
    paint_bar_body(pc, cache, pal, bx, by, bar_w, ox, oy);
    cache.bar_key = key;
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
  float width_f = std::max(bar_w + 56.0f, 246.0f);
  float height_f = 136.0f;
  if (!in.menu_labels.empty()) height_f = 34.0f * static_cast<float>(in.menu_labels.size()) + 12.0f + 8.0f + 136.0f;
  height_f += anim.top_area_height;
  if (anim.top_area_height > 0.0f) height_f += 8.0f;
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
