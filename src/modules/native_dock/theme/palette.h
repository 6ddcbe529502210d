#pragma once
// The dock's own colour set, resolved from the appearance settings and the
// system's darkness and accent. Pure.

#include <array>
#include <cstdint>
#include <optional>

#include "modules/preferences/enums.h"

namespace native_dock::theme {

// Straight (not premultiplied) colours. Packed: red in the lowest byte,
// alpha in the highest.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  uint32_t packed() const { return r | (uint32_t{g} << 8) | (uint32_t{b} << 16) | 0xFF000000u; }
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  uint32_t packed() const { return r | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24); }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline constexpr Rgb kDefaultAccent{10, 132, 255};

struct DockPalette {
  bool is_dark = true;
  Rgba bar_fill;
  Rgba bar_border;
  Rgba tile_bg;
  Rgba tile_bg_hover;
  Rgba hover_ring_fill;
  Rgba hover_ring_stroke;
  Rgba menu_fill;
  Rgba menu_border;
  Rgba menu_row_hover;
  Rgb text;
  Rgb text_danger;
  Rgba spinner_track;
  Rgba spinner_arc;
  Rgba menu_dots;
  Rgba badge_fill;
  Rgb badge_mark;
  Rgba empty_disc;
  Rgba empty_plus;
  Rgba overflow_card;
  Rgba shadow;
  Rgba highlight;
  Rgba divider;
  Rgba new_dot;
  Rgba tooltip_fill;
  Rgba tooltip_border;
  Rgb text_secondary;
  Rgba lift_shadow;
  Rgba selection_stroke;
  Rgba selection_glow;
  Rgb accent;
  friend bool operator==(const DockPalette&, const DockPalette&) = default;
};

// round() half away from zero, clamped to 0..255.
uint8_t round_channel(float v);

// Theme "system" follows system_dark; the tint (strength clamped to 0..0.6)
// mixes into the base surface; opacity is clamped to 0.4..1.
DockPalette resolve(preferences::ThemeMode theme, bool system_dark, Rgb accent, std::optional<Rgb> tint,
                    float background_opacity, float tint_strength);

}  // namespace native_dock::theme
