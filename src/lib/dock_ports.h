#pragma once
// The dock's ports for the running program: posting and events through the
// framework, the clock, timers and the panel from platform/linux.

#include "framework/app.h"
#include "platform/dock_ports.h"

namespace pebblecove_lib {

platform::Ports real_dock_ports(framework::App& app);

}  // namespace pebblecove_lib
