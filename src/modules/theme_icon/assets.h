#pragma once
// The icon images compiled into the executable (from the icons/ folder).

#include <cstdint>
#include <span>

namespace theme_icon {

// Menu-bar glyph pre-rendered at 88 x 88: black, shape in alpha only.
extern const std::span<const unsigned char> TRAY_TEMPLATE_PNG;
// The same glyph as SVG (view box cropped to the glyph).
extern const std::span<const unsigned char> TRAY_TEMPLATE_SVG;
// The application logo, light variant, square view box.
extern const std::span<const unsigned char> APP_ICON_SVG;

inline constexpr uint32_t TRAY_TEMPLATE_PX = 88;
inline constexpr uint32_t APP_ICON_PX = 512;
// The sides the windows' icon list holds; X11 window managers read the
// list, and GTK leaves out of it any image larger than 256.
inline constexpr uint32_t kWindowIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

}  // namespace theme_icon
