/*
 * Finds the row for a page's command and runs it, either at once on the calling thread or on the
 * shared task pool, and sends the result through the invocation's responder.
 */
#include "dispatch/invoke_handler.h"

#include <vector>

#include "framework/app.h"
#include "framework/task_pool.h"

namespace dispatch {

bool dispatch(std::span<const Row> table, framework::Invocation& invocation) {
  const Row* found = nullptr;
  for (const Row& r : table) {
    if (r.name == invocation.command) {
      found = &r;
      break;
    }
  }
  if (!found) return false;
  // The arguments are moved out only after a row was found, so a false return leaves the
  // invocation untouched for the caller to answer.
  Call call{invocation.app, invocation.command, std::move(invocation.args)};
  if (found->runs == Runs::MainThread) {
    invocation.responder.respond(found->run(call));
  } else {
    // The app stays while the command runs and answers.
    auto hold = invocation.app ? invocation.app->hold() : nullptr;
    framework::TaskPool::shared().spawn(
        [run = found->run, call = std::move(call), responder = invocation.responder, hold = std::move(hold)]() mutable {
          responder.respond(run(call));
          // Let go only after the answer is sent, since ~App waits on this hold.
          hold.reset();
        });
  }
  return true;
}

bool invoke_handler(framework::Invocation& invocation) { return dispatch(command_table(), invocation); }

}  // namespace dispatch
