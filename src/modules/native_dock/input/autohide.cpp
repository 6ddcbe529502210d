/*
 * Picks how long the dock waits after the pointer leaves, longer with deeper engagement, and tests
 * whether the pointer is near.
 */
#include "modules/native_dock/input/autohide.h"

namespace native_dock {

namespace input {

using namespace std::chrono_literals;

std::chrono::milliseconds exit_grace(EngagementLevel level) {
  switch (level) {
    case EngagementLevel::Shown: return 250ms;
    case EngagementLevel::Entered: return 400ms;
    case EngagementLevel::Engaged: return 700ms;
  }
  // Reached only by a level the switch doesn't name.
  return 450ms;
}

bool cursor_is_near_panel(const platform::ScreenRect& f, const platform::ScreenPoint& p) {
  return f.x - 60 <= p.x && p.x <= f.x + f.width + 60 && f.y - 60 <= p.y && p.y <= f.y + f.height + 60;
}

}  // namespace input

}  // namespace native_dock
