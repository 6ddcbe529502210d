#pragma once
// The setup hook: runs once on the main thread when the event loop is
// ready. Builds and registers the application state, wires the main window
// and the notification overlay, builds the menu-bar icon, applies the
// icons, syncs launch at login and starts the stash sweeper.

#include <string>

#include "common/result.h"
#include "framework/app.h"

namespace pebblecove_lib {

// Only a failure to build the menu-bar icon fails it.
common::Status<std::string> setup_app(framework::App& app);

// The overlay window "notifications": built, placed at the top right of the
// primary monitor and made click-through; a failure is ignored. Its page
// loads once the settings window has first shown.
void create_notification_overlay(framework::App& app);

}  // namespace pebblecove_lib
