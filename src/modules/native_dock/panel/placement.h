#pragma once
// Where the panel goes: along the bottom edge of the main screen's visible
// frame, or near the point it was summoned from. Pure.

#include <optional>

#include "modules/preferences/preferences.h"
#include "platform/dock_ports.h"

namespace native_dock::panel {

// Used when there is no display to ask.
inline constexpr platform::ScreenRect kFallbackScreen{0, 0, 1440, 900};

// A frame in bottom-up screen coordinates (origin bottom-left, y upward).
struct BottomUpFrame {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const BottomUpFrame&, const BottomUpFrame&) = default;
};

// The placement arithmetic on a bottom-up visible frame (sx, sy, sw, sh);
// the anchor is top-down. x and y come out floored.
BottomUpFrame compute_panel_frame_bottom_up(const preferences::DropZoneSettings& zone,
                                            std::optional<platform::ScreenPoint> anchor, bool peeked, double width,
                                            double height, const BottomUpFrame& visible);

// The same on a screen in X root coordinates; the answer is top-down
// (y = root height - y - H).
platform::ScreenRect compute_panel_frame(const preferences::DropZoneSettings& zone,
                                         std::optional<platform::ScreenPoint> anchor, bool peeked, double width,
                                         double height, const platform::MainScreen& screen);

}  // namespace native_dock::panel
