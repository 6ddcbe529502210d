#pragma once
// Start-up: plug-ins, the application context, the application and its loop.

namespace pebblecove_lib {

// Never returns: the process ends when the event loop ends.
[[noreturn]] void run();

}  // namespace pebblecove_lib
