#pragma once
// The dock's ports for the running program: posting and events through the
// framework, the clock, timers and the panel from platform/linux.

#include "framework/app.h"
#include "modules/native_dock/ports.h"

namespace pebblecove_lib {

native_dock::Ports real_dock_ports(framework::App& app);

}  // namespace pebblecove_lib
