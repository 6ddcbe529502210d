#pragma once
// The desktop's accent colour: GTK's theme_selected_bg_color.

#include <cstdint>
#include <optional>

namespace desktop {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// What is used when the desktop gives no accent.
inline constexpr Rgb kDefaultAccent{10, 132, 255};

// A 0..1 channel clamped, times 255, rounded half away from zero.
uint8_t channel_byte(double v);

// The theme's selected-background colour; none without a display, off the
// thread that runs GTK, or when the theme defines none.
std::optional<Rgb> read_system_accent();

}  // namespace desktop
