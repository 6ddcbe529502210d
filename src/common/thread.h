#pragma once
// Every thread of the program starts here, named: the thread names itself
// (cut to the 15 characters Linux keeps) before its work runs.

#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace common {

// A joinable thread; throws std::system_error when none can start.
std::thread start_thread(std::string name, std::function<void()> work);

// A detached thread; false when none could start (the work is then
// destroyed unrun).
bool spawn_thread(std::string name, std::function<void()> work);

// The processors this process may run on (its affinity, as nproc counts
// them), at least 1; std::thread::hardware_concurrency counts them all.
unsigned usable_cores();

// Runs `work` on a new thread with a stack of `stack_size` bytes and waits
// for it to end; false when no such thread could start.
bool run_on_stack(std::string name, size_t stack_size, std::function<void()> work);

}  // namespace common
