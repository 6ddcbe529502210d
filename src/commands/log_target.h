#pragma once
// The log target of the command layer.

namespace commands {

inline constexpr const char* kLogTarget = "pebblecove_lib::commands";

}  // namespace commands
