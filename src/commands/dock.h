#pragma once
// Showing and hiding the dock panel; without a dock both do nothing.

#include <vector>

#include "dispatch/row.h"

namespace state {
class AppState;
}

namespace commands {

// Shown for good (manual), no auto-hide, anchor (-1, -1).
void show_drop_zone(const state::AppState& state);
// Posts the hide; on the main thread the panel is hidden on return.
void hide_drop_zone(const state::AppState& state);

// show_drop_zone, hide_drop_zone: main thread, null.
std::vector<dispatch::Row> dock_rows();

}  // namespace commands
