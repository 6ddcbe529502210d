#pragma once
// Posting work to the main thread, which owns GTK and every window.

#include <functional>

namespace framework {

using Task = std::function<void()>;

// Marks the calling thread as the main thread; the application does this
// before its loop runs.
void set_main_thread();
bool is_main_thread();

// Runs task on the main thread: at once when called there, otherwise from
// the default main context's loop.
void post(Task task);

}  // namespace framework
