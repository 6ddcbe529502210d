#pragma once
// Screen geometry of drag activation. Points handed between the engine, the
// monitors and the sentinel are relative to the primary monitor's top-left
// corner (y downward); the layout comes in root coordinates.

#include <optional>

#include "modules/preferences/activation_types.h"
#include "platform/activation_ports.h"

namespace activation {

struct EngineScreen {
  ScreenBounds bounds;
  platform::ScreenPoint origin;  // the primary monitor's top-left, in root coordinates
};

// The primary monitor's work area, else the union of the monitors, else
// 1920 x 1080.
EngineScreen engine_screen(const platform::ScreenLayout& layout);

// The primary monitor's work area relative to its top-left; none without one.
std::optional<platform::ScreenRect> primary_work_area(const platform::ScreenLayout& layout);

// The sentinel's strip along `edge` of the work area (1440 x 900 without
// one), as thick as the work area clamped to 60..200, the whole side long.
platform::ScreenRect sentinel_strip(ScreenEdge edge, std::optional<platform::ScreenRect> work_area);

bool contains(const platform::ScreenRect& r, double x, double y);

// The sentinel's verdict: armed, a file drag, the pointer over the strip.
bool drag_in_progress(const platform::SentinelFlags& flags, double x, double y);

}  // namespace activation
