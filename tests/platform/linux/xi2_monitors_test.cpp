// The X11 input monitors without a display to read: the reason on standard
// error, and an untrusted check.

#include <gtest/gtest.h>

#include "platform/linux/xi2_monitors.h"
#include "support/scoped_env.h"

namespace platform::linux {
namespace {

TEST(Xi2Monitors, WithoutAnXDisplayTheMonitorSaysWhyOnStandardError) {
  test_support::ScopedEnv env;
  env.unset("DISPLAY");
  Xi2Monitors monitors;
  EXPECT_FALSE(monitors.trusted());
  auto channel = InputChannel::create();
  testing::internal::CaptureStderr();
  monitors.add(7, InputChannel::Sender(channel), ScreenPoint{0, 0});
  monitors.remove(7);  // joins the monitor's thread
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kHooksNoGlobalInput) + "\n");
}

}  // namespace
}  // namespace platform::linux
