#pragma once
// The input monitors on X11: one thread "pebblecove-xi2" per hook id, with
// a display of its own, reading XInput 2.2 raw events of every master
// device from the root window (motion, the left button, keys). It blocks in
// poll on the X socket and a wake eventfd, takes no input from anyone, and
// ends when removed or when its display is lost. No key is ever logged.

#include <map>
#include <memory>
#include <mutex>

#include "platform/activation_ports.h"

namespace platform::linux {

inline constexpr const char* kMonitorThreadName = "pebblecove-xi2";

// Written to standard error when a monitor cannot read input from other
// applications; only the program's own windows are observed then.
inline constexpr const char* kHooksNoGlobalInput =
    "[hooks] Input from other applications cannot be read on this display (no X11 display, or no XInput 2.2). "
    "Run PebbleCove in an X11 session (or under XWayland) with XInput 2.2 so it can observe cross-app drags.";

class Xi2Monitors : public InputMonitors {
 public:
  Xi2Monitors();
  ~Xi2Monitors() override;
  // XInput 2.2 is there.
  bool trusted() override;
  void add(uint64_t id, InputChannel::Sender sender, ScreenPoint origin) override;
  void remove(uint64_t id) override;

  struct Monitor;

 private:
  std::mutex mu_;
  std::map<uint64_t, std::unique_ptr<Monitor>> monitors_;
};

}  // namespace platform::linux
