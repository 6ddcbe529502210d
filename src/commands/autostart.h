#pragma once
// Bringing launch at login in line with the user's preference.

#include "commands/log_target.h"
#include "framework/plugins/autostart.h"

namespace framework {
class App;
}

namespace commands {

// Enables or disables `plugin` when its state differs from `wanted` (a
// failed query counts as off) and logs the outcome; reports nothing else.
void sync_autostart(const framework::autostart::Autostart& plugin, bool wanted);

// The same through the plug-in registered with the application.
void sync_autostart(framework::App& app, bool wanted);

}  // namespace commands
