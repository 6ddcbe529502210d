#pragma once
// Runs one job on a dedicated thread with an 8 MiB stack and waits for it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace pebblecove_lib {

inline constexpr size_t kContextStackSize = 8u * 1024 * 1024;
inline constexpr const char* kContextThreadName = "pebblecove-ctx";

// What the job reports: nothing on success, else its error text.
using ContextJob = std::function<std::optional<std::string>()>;

// Runs `job` on a new thread with `stack_size` bytes of stack and joins it.
// Ends the process when the thread cannot be started ("unable to create
// thread with 8MiB stack"), and with status 101 after one line on standard
// error when `job` fails or throws.
void run_on_big_stack(const ContextJob& job, size_t stack_size = kContextStackSize);

}  // namespace pebblecove_lib
