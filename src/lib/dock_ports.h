#pragma once
// The ports of the dock and the activation engine for the running program:
// posting and events through the framework, the clock, timers, the panel,
// the screens, the input monitors and the one drag sentinel both share.

#include "framework/app.h"
#include "modules/activation/engine.h"
#include "platform/dock_ports.h"

namespace pebblecove_lib {

// Needs the AppState registered (the sentinel reads the dock's edge).
platform::Ports real_dock_ports(framework::App& app);

activation::EnginePlatform real_engine_platform(framework::App& app);

}  // namespace pebblecove_lib
