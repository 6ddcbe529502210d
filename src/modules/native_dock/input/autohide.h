#pragma once
// Auto-hide: the grace by engagement and the pointer's nearness test.

#include <chrono>

#include "modules/native_dock/view/view_state.h"
#include "platform/dock_ports.h"

namespace native_dock::input {

// The grace a pointer exit arms: 250, 400 or 700 ms.
std::chrono::milliseconds exit_grace(EngagementLevel level);

// Within 60 pt of the frame on both axes, bounds included (screen
// coordinates of one kind for both).
bool cursor_is_near_panel(const platform::ScreenRect& frame, const platform::ScreenPoint& pointer);

}  // namespace native_dock::input
