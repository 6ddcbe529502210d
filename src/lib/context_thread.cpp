/*
 * Carries a job's outcome from the big-stack thread back to the caller through two locals, which
 * are read only after the thread is done.
 */
#include "lib/context_thread.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "common/thread.h"

namespace pebblecove_lib {

void run_on_big_stack(const ContextJob& job, size_t stack_size) {
  bool failed = false;
  std::string what;
  const bool ran = common::run_on_stack(kContextThreadName, stack_size, [&] {
    // Caught here because an exception leaving a thread's function would terminate the process
    // before the error line below is printed.
    try {
      if (auto error = job()) {
        failed = true;
        what = std::move(*error);
      }
    } catch (const std::exception& e) {
      failed = true;
      what = e.what();
    } catch (...) {
      failed = true;
      what = "unknown error";
    }
  });
  if (!ran) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  if (failed) {
    std::fprintf(stderr, "the generated application context panicked during creation: %s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
}

}  // namespace pebblecove_lib
