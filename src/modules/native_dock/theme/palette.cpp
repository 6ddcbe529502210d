/*
 * Works out the dock's colours from the theme, the accent, an optional tint and two strengths.
 * resolve first settles dark or light, then mixes the tint into a base colour, and derives the
 * bar, menu and tooltip fills from that base. Accent-coloured parts take the accent with a fixed
 * alpha per theme. Nothing is stored between calls, so a change of setting needs a new resolve.
 */
#include "modules/native_dock/theme/palette.h"

#include <algorithm>
#include <cmath>

namespace native_dock::theme {

uint8_t round_channel(float v) {
  // The negated test also catches NaN. Both ends are settled before the cast, which would be
  // undefined for a value that does not fit.
  if (!(v > 0.0f)) return 0;
  float r = std::round(v);
  return r >= 255.0f ? 255 : static_cast<uint8_t>(r);
}

namespace {

Rgba with(Rgb c, uint8_t a) { return {c.r, c.g, c.b, a}; }

}  // namespace

DockPalette resolve(preferences::ThemeMode theme, bool system_dark, Rgb accent, std::optional<Rgb> tint,
                    float background_opacity, float tint_strength) {
  bool dark = theme == preferences::ThemeMode::System ? system_dark : theme == preferences::ThemeMode::Dark;

  Rgb base = dark ? Rgb{30, 30, 36} : Rgb{252, 252, 253};
  float s = std::clamp(tint_strength, 0.0f, 0.6f);
  // clamp returns NaN unchanged, so it is replaced here and means no tint.
  if (std::isnan(tint_strength)) s = 0.0f;
  if (tint && s > 0.0f) {
    // Strength 0.3 gives a weight of 0.48, and the maximum of 0.6 would give 0.96 but is capped so
    // that a trace of the base remains. At 0.48 a base channel of 30 and a tint of 200 mix to 15.6
    // + 96, rounded to 112.
    float w = std::min(1.6f * s, 0.95f);
    auto mix = [w](uint8_t c, uint8_t t) { return round_channel((1.0f - w) * c + w * t); };
    base = {mix(base.r, tint->r), mix(base.g, tint->g), mix(base.b, tint->b)};
  }
  // Opacity has a floor of 0.4, so the bar cannot vanish; NaN slips through min and max and is
  // made opaque next.
  float o = std::min(std::max(background_opacity, 0.4f), 1.0f);
  if (std::isnan(background_opacity)) o = 1.0f;

  const Rgb& A = accent;
  DockPalette p;
  p.is_dark = dark;
  if (dark) {
    // The opacity setting scales the bar here and the tooltip further down: 209 at 0.5 gives 105.
    // Menus keep a fixed alpha and stay readable over a faint bar.
    p.bar_fill = with(base, round_channel(209.0f * o));
    p.bar_border = {255, 255, 255, 14};
    p.tile_bg = {255, 255, 255, 10};
    p.tile_bg_hover = with(A, 48);
    p.hover_ring_fill = with(A, 40);
    p.hover_ring_stroke = with(A, 90);
    p.menu_fill = with(base, 238);
    p.menu_border = {255, 255, 255, 20};
    p.menu_row_hover = with(A, 50);
    p.text = {230, 232, 238};
    p.text_danger = {255, 110, 110};
    p.spinner_track = {255, 255, 255, 30};
    p.spinner_arc = with(A, 235);
    p.menu_dots = {170, 170, 180, 150};
    p.badge_fill = {239, 68, 68, 230};
    p.empty_disc = {255, 255, 255, 10};
    p.empty_plus = {255, 255, 255, 55};
    p.overflow_card = {80, 92, 110, 200};
    p.shadow = {0, 0, 0, 110};
    p.highlight = {255, 255, 255, 36};
    p.divider = {255, 255, 255, 22};
    p.new_dot = with(A, 215);
    p.tooltip_border = {255, 255, 255, 20};
    p.text_secondary = {168, 174, 188};
    p.lift_shadow = {0, 0, 0, 95};
    p.selection_stroke = with(A, 235);
    p.selection_glow = with(A, 64);
  } else {
    // The light theme sets the same fields as the dark one; a field added to one branch has to be
    // added to the other.
    p.bar_fill = with(base, round_channel(199.0f * o));
    p.bar_border = {20, 22, 30, 18};
    p.tile_bg = {20, 22, 30, 8};
    p.tile_bg_hover = with(A, 38);
    p.hover_ring_fill = with(A, 40);
    p.hover_ring_stroke = with(A, 100);
    p.menu_fill = with(base, 240);
    p.menu_border = {20, 22, 30, 30};
    p.menu_row_hover = with(A, 32);
    p.text = {28, 30, 38};
    p.text_danger = {200, 40, 40};
    p.spinner_track = {20, 22, 30, 40};
    p.spinner_arc = with(A, 235);
    p.menu_dots = {90, 92, 100, 200};
    p.badge_fill = {220, 55, 55, 235};
    p.empty_disc = {20, 22, 30, 15};
    p.empty_plus = {20, 22, 30, 90};
    p.overflow_card = {210, 215, 225, 230};
    p.shadow = {18, 24, 38, 60};
    p.highlight = {255, 255, 255, 110};
    p.divider = {20, 22, 30, 28};
    p.new_dot = with(A, 225);
    p.tooltip_border = {20, 22, 30, 28};
    p.text_secondary = {108, 112, 124};
    p.lift_shadow = {18, 24, 38, 45};
    p.selection_stroke = with(A, 245);
    p.selection_glow = with(A, 56);
  }
  // These do not differ by theme, apart from what base already carries.
  p.badge_mark = {255, 255, 255};
  p.tooltip_fill = with(base, round_channel(240.0f * o));
  p.accent = A;
  return p;
}

}  // namespace native_dock::theme
