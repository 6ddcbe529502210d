#pragma once

#include "framework/window_definition.h"

namespace config {

// The settings window "main": hidden, centred, frameless and transparent;
// its page shows it after the first render.
framework::WindowDefinition main_window();

}  // namespace config
