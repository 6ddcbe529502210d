#pragma once
// Drag activation from the windows and the menu-bar menu: start and stop
// the engine kept in AppState.activation, hand it new settings, and pause
// or resume it. All run on the main thread and hold the slot's mutex
// around the engine's start, stop and settings change.

#include <vector>

#include "dispatch/row.h"
#include "modules/activation/engine.h"
#include "modules/preferences/preferences.h"

namespace state {
class AppState;
}

namespace commands {

// Nothing while an engine runs; otherwise a new engine from the stored
// preferences and the dock, started, replaces what the slot held (also an
// engine whose monitors ended or that the menu paused).
void start_activation(state::AppState& state, const activation::EnginePlatform& platform);

// Stops the engine (no last event) and empties the slot.
void stop_activation(state::AppState& state);

// After update_preferences stored `after`: when the derived settings or the
// toggle hotkey differ from `before`, a present engine (running or not) is
// handed the new settings.
void reconfigure_activation(state::AppState& state, const preferences::Preferences& before,
                            const preferences::Preferences& after);

// The menu's "Pause": stops a running engine, starts one that is not
// running with the settings it holds; an empty slot does nothing.
void toggle_activation_pause(state::AppState& state);

// start_activation (with the engine's platform registered with the app)
// and stop_activation.
std::vector<dispatch::Row> activation_rows();

}  // namespace commands
