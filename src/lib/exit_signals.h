#pragma once
// SIGTERM and SIGINT end the program through its normal exit path, so a
// logout or Ctrl+C still writes every pending record.

#include <functional>

namespace pebblecove_lib {

// Calls `on_signal` on the main loop (default main context) for each
// SIGTERM or SIGINT received from now on.
void install_exit_signals(std::function<void(int signal)> on_signal);

}  // namespace pebblecove_lib
