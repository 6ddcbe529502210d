/*
 * Ties one engine start to its input monitors: the id drawn here is what the monitors are added
 * under and later removed by.
 */
#include "modules/activation/hooks.h"

#include <cstdio>

namespace activation {
namespace {

std::atomic<uint64_t> next_id{1};

}  // namespace

void ObservationCheck::report(bool trusted) {
  if (trusted) return;
  // The exchange sets the flag and reads it in one step, so only one caller gets the first text.
  const char* text = reported_once_.exchange(true) ? kHooksStillUngranted : kHooksNotYetGranted;
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
}

ObservationCheck& ObservationCheck::shared() {
  static ObservationCheck check;
  return check;
}

void HookHandle::stop() {
  if (monitors) monitors->remove(id);
  // Dropping the pointer makes a second stop do nothing.
  monitors.reset();
}

HookHandle install(std::shared_ptr<platform::InputMonitors> monitors, platform::InputChannel::Sender sender,
                   platform::ScreenPoint origin, ObservationCheck& check) {
  HookHandle handle{std::move(monitors), next_id.fetch_add(1)};
  if (!handle.monitors) return handle;
  check.report(handle.monitors->trusted());
  handle.monitors->add(handle.id, std::move(sender), origin);
  return handle;
}

}  // namespace activation
